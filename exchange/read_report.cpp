/*
 * Joins a file name, an optional line number and a message into one text.
 */
#include "exchange/read_report.h"

namespace exchange {

std::string placed(std::string_view file, std::size_t line, std::string_view what) {
  std::string out(file);
  if (line != 0) out.append(":").append(std::to_string(line));
  out += ": ";
  out += what;
  return out;
}

}  // namespace exchange
