// The files the page needs before its first paint: the skeleton and the
// scripts, style sheets and preloads it names on its own origin. They are
// decompressed and kept while the toolkit starts its processes, so the first
// requests are answered from memory. What the page loads later is not guessed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/window/asset_table.hpp"

namespace vrk::window {

// The table keys the skeleton refers to on its own origin ("/assets/index.js"
// for src="/assets/index.js" or "./assets/index.js"), in the order they
// appear, each once. Other origins, data and blob addresses are left out.
std::vector<std::string> first_paint_keys(std::string_view page);

// Keeps "/index.html" and every file it refers to that the table holds; from
// any thread. The number of files kept.
std::size_t keep_first_paint(const AssetTable& table);

}  // namespace vrk::window
