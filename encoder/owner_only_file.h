#pragma once

#include <cstdio>
#include <filesystem>

namespace roomcard {

/// Opens `path` for writing from its start, created when missing and emptied when not, readable
/// and writable by its owner alone; an older file's wider mode is narrowed too, as the file is
/// about to hold whole card records. nullptr, with errno set, when it cannot.
std::FILE* openOwnerOnlyFile(const std::filesystem::path& path);

}  // namespace roomcard
