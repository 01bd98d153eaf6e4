#pragma once

#include <chrono>
#include <cstdint>

namespace trainer {

// A millisecond counter that wraps to 0 after 2^32 - 1.
using Tick = std::uint32_t;
using Milliseconds = std::chrono::duration<std::uint32_t, std::milli>;

// Unsigned subtraction is modulo 2^32, so a counter that wrapped between the
// two ticks still gives the true interval.
constexpr Milliseconds elapsedBetween(Tick start, Tick stop) noexcept
{
    return Milliseconds{static_cast<Tick>(stop - start)};
}

} // namespace trainer
