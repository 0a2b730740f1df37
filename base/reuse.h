// Whether the engine's pools keep freed blocks for reuse. The sanitizer build
// hands every block back to the allocator, so that it sees each use after free.
#pragma once

// VELMORA_ADDRESS_SANITIZER is the sanitizer builds' own macro; GCC's covers a
// hand-made -fsanitize=address build.
#if defined(VELMORA_ADDRESS_SANITIZER) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool reuseFreedBlocks = false;
#else
inline constexpr bool reuseFreedBlocks = true;
#endif
