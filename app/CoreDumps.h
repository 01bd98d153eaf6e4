#pragma once

// Keeps the process from ever writing a core dump, which would hold the
// passwords typed into it, and from being read by another process of the
// same user through ptrace. True when both took effect.
bool disableCoreDumps() noexcept;
