#pragma once

// What the terminal game and its script mode share: reading a whole number, and a fresh engine
// under a memory limit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "CommandLine.h"
#include "Gameboard.h"

/// No command needs more: a longer script line (or one that never ends) is refused, and a
/// longer answer at the prompt is cut.
constexpr std::size_t MaxTerminalLine = 4096;

inline bool parseInt(std::string_view text, int64_t min, int64_t max, int64_t& out) {
    const ParsedNumber n = parseNumber(text, min, max);
    if (n.error != NumberError::None) {
        return false;
    }
    out = n.value;
    return true;
}

/// A fresh engine, or nothing when a memory limit leaves no room for its first position.
inline std::unique_ptr<EngineSet> newEngine(OpeningRule rule, uint64_t memoryLimit) {
    try {
        return std::make_unique<EngineSet>(rule, nullptr, memoryLimit);
    } catch (const std::bad_alloc&) {
        if (memoryLimit == NodeTable::NoLimit) {
            throw;
        }
        return nullptr;
    }
}
