#pragma once
// The signature a layer keeps of what its cached picture shows: FNV-1a over
// the bytes of the values mixed in, in order.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::uint64_t kSignatureSeed = 1469598103934665603ull;

inline void Mix(std::uint64_t& h, const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
}

template <typename T>
void MixValue(std::uint64_t& h, const T& v)
{
    Mix(h, &v, sizeof v);
}

// A text with its length, so that "ab" + "c" and "a" + "bc" differ.
inline void MixText(std::uint64_t& h, const std::string& s)
{
    MixValue(h, s.size());
    Mix(h, s.data(), s.size());
}

// Where the map lies on the target: its rectangle, the viewport, the centre
// shift and the target's size and density. A picture drawn in map pixels
// is stale once any of them moves.
template <typename TWnd, typename TTarget>
void MixMapGeometry(std::uint64_t& h, const TWnd& wnd, const TTarget& rt)
{
    MixValue(h, wnd.m_rcMap);
    MixValue(h, wnd.m_viewport.m_nZoom);
    MixValue(h, wnd.m_viewport.dWest);
    MixValue(h, wnd.m_viewport.dNorth);
    MixValue(h, wnd.m_viewport.dLonSpan);
    MixValue(h, wnd.m_viewport.dLatSpan);
    MixValue(h, wnd.m_dCentreShift);
    MixValue(h, rt.GetSize());
    MixValue(h, rt.GetPixelsPerDip());
}
