// Every binary layout of the board's files in one list, for the board writer and the
// inspector.
#pragma once

#include <span>
#include <string_view>

#include "engine/bbsfiles/record.h"

namespace vantor {

std::span<const Layout* const> AllLayouts();
// The layout of a file by its name, case-insensitive; nullptr when unknown.
const Layout* FindLayout(std::string_view fileName);

}  // namespace vantor
