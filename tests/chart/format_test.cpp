// Label formats of the chart layer.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartFormat.h"

using namespace fenkchart;

// Compares the exact text from formatValue, formatLabel and shortNumber with fixed strings,
// covering placeholders alone or within literal text, decimals after a bar and arithmetic after an
// equals sign.
TEST(ChartFormat, ValueFormats) {
  struct Case { const char *format; double v; const char *want; };
  // The decimals apply to the computed result: 26 * 0.01 = 0.26, which |1 rounds to 0.3.
  const Case cases[] = {
      {"{value|0}", 3.0, "3"},
      {"{value|0}", 2.5, "2"},        // round half to even, as printf does
      {"{value|0}", -0.2, "0"},       // no "-0"
      {"{value|2}", 1.0 / 3, "0.33"},
      {"{value}", 0.1 + 0.2, "0.3"},
      {"{value}", 1e-20, "1e-20"},
      {"", 12345.0, "12345"},
      {"{={value}*0.01}", 30, "0.3"},
      {"{={value}*0.01}", 100, "1"},
      {"{={value}*0.01}", 0, "0"},
      {"{={value}*0.01|1}", 26, "0.3"},
      {"{=({value}+1)*2}", 3, "8"},
      {"{={value}/4-1}", 6, "0.5"},
      {"K={value|0} pts", 7, "K=7 pts"},
      {"{{value}", 1, "{value}"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.want, formatValue(c.format, c.v)) << c.format << " " << c.v;
}

TEST(ChartFormat, FieldsAndLabels) {
  LabelFields f;
  f.value = 2.5;
  f.x = 4;
  f.label = "Pop A";
  f.fields = {"17", "north", "0.10000000000000001"};
  EXPECT_EQ("17", formatLabel("{field0}", f));
  EXPECT_EQ("north", formatLabel("{field1}", f));
  // Field text that reads as a number is shortened too, so the 17-digit form of 0.1 loses its
  // tail.
  EXPECT_EQ("0.1", formatLabel("{field2}", f));
  EXPECT_EQ("18", formatLabel("{={field0}+1}", f));
  EXPECT_EQ("Pop A: 2.50 at 4", formatLabel("{label}: {value|2} at {x}", f));
  // Index 9 is past the three fields and yields empty text, as an unknown name does.
  EXPECT_EQ("", formatLabel("{field9}", f));
  EXPECT_EQ("", formatLabel("{unknown}", f));
}

TEST(ChartFormat, ShortNumbers) {
  EXPECT_EQ("0", shortNumber(-0.0));
  EXPECT_EQ("-4500", shortNumber(-4500));
  // All ten significant digits must survive; printf's default %g would give 1.23457e+06.
  EXPECT_EQ("1234567.891", shortNumber(1234567.891));
  EXPECT_EQ("", shortNumber(NAN));
}
