// Named values attached to a file or a folder of a tree.
//
// Linux's extended attributes are too small for a large value and missing on some file systems, so each value is a
// side file in a hidden folder, the store. A link shares the attributes of its target, as the tree follows it; nothing
// is kept beside a target outside the tree. Paths are the tree's own.
// Each call that returns false leaves the reason in errno.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rooted_tree.h"

// True for a name that is, or on some file system could be, a store's.
bool is_attribute_store(std::string_view entry_name);

// At most `limit` bytes of the value; empty when there is none.
std::string read_attribute(const RootedTree &tree, std::string_view path, std::string_view name, size_t limit);
uint64_t attribute_size(const RootedTree &tree, std::string_view path, std::string_view name);

// A change takes the right to write to `path`, and happens in one step or not at all.
bool write_attribute(const RootedTree &tree, std::string_view path, std::string_view name, std::string_view value);
bool remove_attribute(const RootedTree &tree, std::string_view path, std::string_view name);

// For large values: the whole of an open file, whose position stays. A missing attribute counts as empty.
bool copy_attribute_to_file(const RootedTree &tree, std::string_view path, std::string_view name, int fd);
bool copy_file_to_attribute(const RootedTree &tree, std::string_view path, std::string_view name, int fd);

// These keep the attributes in step with their owner, and act on a link itself. None replaces an entry that exists.
bool create_file(const RootedTree &tree, std::string_view path);
bool rename_entry(const RootedTree &tree, std::string_view from, std::string_view to);
// A file, a link, or a folder that holds nothing but its store.
bool remove_entry(const RootedTree &tree, std::string_view path);

// Nothing on a file system that keeps no such time.
std::optional<time_t> creation_time(const RootedTree &tree, std::string_view path);
