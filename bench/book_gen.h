#pragma once

#include <cstddef>
#include <string>

// Synthetic phone books for the benchmarks: records with the real layout (eleven fields,
// a few e-mails and phone pairs, a description on most), Russian texts, about fifty
// groups, indented one element a line and encoded in Windows-1251 as the program writes
// books. The same count and seed always give the same bytes.
namespace bench {

// How much a record holds: every field, or (Short) a group, a nick, a first name and one
// number, the other fields empty as the window writes them.
enum class Records { Long, Short };

// The whole file, Windows-1251 bytes.
std::string makeBookText(std::size_t records, unsigned seed = 1, Records kind = Records::Long);

// Writes makeBookText(records, seed, kind) to `path`; throws std::runtime_error when it
// cannot.
void writeBook(const std::string& path, std::size_t records, unsigned seed = 1,
               Records kind = Records::Long);

// The whole content of the file at `path` (empty when it cannot be read), to compare what
// two writers wrote.
std::string readAll(const std::string& path);

// The floor of a save: `bytes` written to a new file beside `path`, synced, renamed over
// it, and the folder synced. Throws std::runtime_error when a step fails.
void writeFloor(const std::string& path, const std::string& bytes);

}  // namespace bench
