// Label formats: text with {field}, {field|N} and {={expression}|N} parts.
#include "ChartFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fenkchart {

std::string shortNumber(double v) {
  if (std::isnan(v)) return "";
  // Besides tiny values this catches negative zero, so neither reaches the text. Ten digits hide
  // binary noise: 0.1 + 0.2 shows as 0.3, while 12345678901 turns into 1.23456789e+10.
  if (std::fabs(v) < 1e-300) v = 0;
  char buf[64];
  snprintf(buf, sizeof buf, "%.10g", v);
  std::string s(buf);
  if (s == "-0") s = "0";
  return s;
}

namespace {

std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "";
  // The largest double has 309 digits before the point, so with sign and point up to 88 decimals
  // fit; snprintf cuts anything longer.
  char buf[400];
  snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  // "-0" or "-0.00" after rounding shows without its sign.
  bool allZero = true;
  for (char c : s)
    if (c != '-' && c != '0' && c != '.') allZero = false;
  if (allZero && !s.empty() && s[0] == '-') s.erase(0, 1);
  return s;
}

// The index of the brace that closes the one opened before position i.
size_t closing(const std::string &s, size_t i) {
  // The depth starts at 1 because callers pass the position just after the opening brace. In
  // "{={value}*2}" the inner pair goes to 2 and back, and the last brace reaches 0.
  int depth = 1;
  for (; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    else if (s[i] == '}' && --depth == 0) return i;
  }
  return std::string::npos;
}

// Value of a named field: number (true) and its text.
bool lookup(const std::string &name, const LabelFields &f, double &num, std::string &text) {
  if (name == "value") { num = f.value; text = shortNumber(num); return true; }
  if (name == "x") { num = f.x; text = shortNumber(num); return true; }
  if (name == "label") {
    text = f.label;
    char *end = nullptr;
    // A leading number is enough: "12 kg" keeps its text but also gives 12, so "{label|1}" shows
    // 12.0. Without a number NAN makes formatLabel show the text.
    num = strtod(text.c_str(), &end);
    if (end == text.c_str()) num = NAN;
    return true;
  }
  if (name.compare(0, 5, "field") == 0 && name.size() > 5) {
    const size_t idx = static_cast<size_t>(atoi(name.c_str() + 5));
    // Indexes count from 0, and one past the end gives an empty text and so NAN.
    text = idx < f.fields.size() ? f.fields[idx] : "";
    char *end = nullptr;
    num = strtod(text.c_str(), &end);
    if (end == text.c_str()) num = NAN;
    else if (*end == '\0') text = shortNumber(num);  // stored numbers
    return true;
  }
  num = NAN;
  text.clear();
  return false;
}

// Recursive-descent evaluation of + - * / ( ) numbers and {fields}.
struct Expr {
  const std::string &s;
  const LabelFields &f;
  // The cursor is shared by the methods below; each one leaves it behind what it has read. The
  // references mean that body and fields must outlive the Expr.
  size_t p = 0;
  void ws() { while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p; }
  double primary() {
    ws();
    if (p >= s.size()) return NAN;
    if (s[p] == '(') {
      ++p;
      const double v = sum();
      ws();
      if (p < s.size() && s[p] == ')') ++p;
      return v;
    }
    // The sign takes just the next primary, so -2*3 is read as (-2)*3.
    if (s[p] == '-') { ++p; return -primary(); }
    if (s[p] == '+') { ++p; return primary(); }
    if (s[p] == '{') {
      const size_t e = closing(s, p + 1);
      if (e == std::string::npos) { p = s.size(); return NAN; }
      std::string name = s.substr(p + 1, e - p - 1);
      const size_t bar = name.find('|');
      // Decimals inside an expression are dropped, so the calculation uses the unrounded number.
      if (bar != std::string::npos) name.resize(bar);
      p = e + 1;
      double num;
      std::string text;
      lookup(name, f, num, text);
      return num;
    }
    char *end = nullptr;
    const double v = strtod(s.c_str() + p, &end);
    // Moving to the end stops the loops in product() and sum(); NAN then carries through to the
    // result, which shows as "".
    if (end == s.c_str() + p) { p = s.size(); return NAN; }
    p = static_cast<size_t>(end - s.c_str());
    return v;
  }
  double product() {
    double v = primary();
    for (;;) {
      ws();
      if (p < s.size() && s[p] == '*') { ++p; v *= primary(); }
      else if (p < s.size() && s[p] == '/') { ++p; v /= primary(); }
      else return v;
    }
  }
  double sum() {
    // For 2+3*4-1 this holds 2, then 14, then 13, as product() has already taken 3*4.
    double v = product();
    for (;;) {
      ws();
      if (p < s.size() && s[p] == '+') { ++p; v += product(); }
      else if (p < s.size() && s[p] == '-') { ++p; v -= product(); }
      else return v;
    }
  }
};

// Splits "name|N" at its last top-level '|'; decimals -1 when absent.
void splitDecimals(const std::string &in, std::string &body, int &decimals) {
  // Bars within inner braces belong to the expression: "={field0|2}*3|1" splits into
  // "={field0|2}*3" and 1.
  int depth = 0;
  size_t bar = std::string::npos;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '{') ++depth;
    else if (in[i] == '}') --depth;
    else if (in[i] == '|' && depth == 0) bar = i;
  }
  decimals = -1;
  body = in;
  if (bar != std::string::npos) {
    body = in.substr(0, bar);
    const std::string d = in.substr(bar + 1);
    if (!d.empty() && d.find_first_not_of("0123456789") == std::string::npos)
      decimals = atoi(d.c_str());
  }
}

}  // namespace

std::string formatLabel(const std::string &format, const LabelFields &f) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    const size_t e = closing(format, i + 1);
    if (e == std::string::npos) {
      out += format.substr(i);
      break;
    }
    std::string body;
    int decimals;
    splitDecimals(format.substr(i + 1, e - i - 1), body, decimals);
    i = e;
    double num;
    std::string text;
    if (!body.empty() && body[0] == '=') {
      // Parsing starts at 1, behind the equals sign.
      Expr ex{body, f, 1};
      num = ex.sum();
      text = shortNumber(num);
    } else {
      lookup(body, f, num, text);
    }
    // NAN falls back to the text, so "{label|1}" on "Mon" still shows Mon.
    if (decimals >= 0 && !std::isnan(num)) out += fixed(num, decimals);
    else out += text;
  }
  return out;
}

std::string formatValue(const std::string &format, double v) {
  if (format.empty()) return shortNumber(v);
  LabelFields f;
  // Both names get v, so an axis format may use {value} or {x}.
  f.value = v;
  f.x = v;
  return formatLabel(format, f);
}

}  // namespace fenkchart
