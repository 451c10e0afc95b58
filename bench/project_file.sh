# Sourced by the cluster benches: writes the project file "lake.tp" in folder
# $1, as the shell writes it, around the data file pop.txt there of $2
# diploid individuals at $3 loci with one quantitative covariate and
# coordinates (fenksim's layout).
write_project_file() {  # folder N L
  cat >"$1/lake.tp" <<EOF
[General]
projectSignature=FENK GUI Project

[projectInfo]
data=pop.txt
v=pop.txtVD.png
n=pop.txtND.png
c=pop.txtVC
znoAdm=pop.txtCFnoAdm
zadmCAR=pop.txtCFadmCAR
zadmBYM=pop.txtCFadmBYM
mlAdmCAR=pop.txtMDIC_admCAR
mlAdmBYM=pop.txtMDIC_admBYM
mlnoAdm=pop.txtMDIC_noAdm
hasGeo=false
geoData=

[dataInfo]
N=$2
D=0
A=2
L=$3
nQuantVar=1
nQualVar=0
M=-9
sp=false
rc=false
hasSpatialCoord=true
hasReferenceCol=false

[dataFormat]
R=0
C=0

[predictionCodes]
size=0

[runInfo]
i=0

[runs]
size=0
EOF
}
