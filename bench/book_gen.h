#pragma once

#include <cstddef>
#include <string>

// Synthetic phone books for the benchmarks: records with the real layout (eleven fields,
// a few e-mails and phone pairs, a description on most), Russian texts, about fifty
// groups, indented one element a line and encoded in Windows-1251 as the program writes
// books. The same count and seed always give the same bytes.
namespace bench {

// The records' shape: long ones as people keep them (about 650 bytes each), or short ones
// whose fields hold one or two letters (about 300 bytes each, most of them markup), where
// the cost per record outweighs the cost per byte.
enum class Shape { Long, Short };

// The whole file, Windows-1251 bytes.
std::string makeBookText(std::size_t records, unsigned seed = 1, Shape shape = Shape::Long);

// Writes makeBookText(records, seed, shape) to `path`; throws std::runtime_error when it
// cannot.
void writeBook(const std::string& path, std::size_t records, unsigned seed = 1,
               Shape shape = Shape::Long);

// The whole content of the file at `path` (empty when it cannot be read), to compare what
// two writers wrote.
std::string readAll(const std::string& path);

// The floor of a save: `bytes` written to a new file beside `path`, synced, renamed over
// it, and the folder synced; as the program's save, it first has the file at `path` give
// its cached pages back, so the new file is written into pages just freed. Throws
// std::runtime_error when a step fails.
void writeFloor(const std::string& path, const std::string& bytes);

// How the benchmarks that time a save beside its floor take turns, for their output.
inline constexpr const char* kFloorTurns =
    "step and floor take turns, the floor first on every other run (then writing what the "
    "book held before the step); each write first has the file it replaces give its cached "
    "pages back, so both write into pages just freed";

}  // namespace bench
