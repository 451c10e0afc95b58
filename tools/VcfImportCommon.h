// What the genotype import's parts share: the refusal they throw and how a
// refusal quotes a value. Internal to the import (VcfImport*.cpp).
#ifndef FENK_TOOLS_VCFIMPORTCOMMON_H
#define FENK_TOOLS_VCFIMPORTCOMMON_H

#include <string>
#include <string_view>

namespace fenktools {
namespace vcfimport {

// Thrown by the import's parts, caught once by ImportVcf, which answers it
// as the result's message.
struct Refusal {
  std::string message;
};

inline std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace vcfimport
}  // namespace fenktools

#endif
