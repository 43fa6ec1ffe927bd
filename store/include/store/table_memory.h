#pragma once

#include <cstddef>

// Where the record table's growing arrays (record_table.h) get their memory: blocks of the
// C heap, and for large arrays anonymous mapped pages that grow by being remapped. Each
// function gives nullptr when there is no memory; what they give is released with free(3)
// and munmap(2). The defaults are malloc, mmap and mremap. A test that makes every
// allocation fail in turn puts its own functions here before any table grows; nothing else
// changes them.
namespace store {

struct TableMemory {
  void* (*allocate)(std::size_t bytes);
  void* (*map)(std::size_t bytes);
  // The mapped pages at `pages`, `from` bytes, made `to` bytes long; they may move.
  void* (*remap)(void* pages, std::size_t from, std::size_t to);
};

extern TableMemory tableMemory;

}  // namespace store
