#pragma once

#include "ParameterCache.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Utils
{

// Couples the parameters of the two voices: with link on, a change of one voice's
// parameter is written to the other voice's; with reverse link the pitch and wet pan
// are mirrored; with pan link alone only the wet pan is mirrored.
class ParametersLinker
{
public:
    enum LinkBits : uint8_t
    {
        linkBit = 1,
        reverseLinkBit = 4,
        panLinkBit = 8
    };

    struct LinkGroup
    {
        std::vector<AbstractParameterCache*> caches;
        uint8_t invertMask = 0;

        void propagate (AbstractParameterCache* source, uint8_t mode);
        void appendToGroup (AbstractParameterCache* cache, uint8_t mask);
        bool groupContains (const AbstractParameterCache* cache) const;
    };

    void pushCache (int key, AbstractParameterCache* cache, unsigned char invertMask);
    void setLinkMode (uint8_t mode) noexcept { linkMode = mode; }
    uint8_t getLinkMode() const noexcept { return linkMode; }

    void propagateFrom (AbstractParameterCache* cache, uint8_t mode);
    void propagateIfMode (LinkGroup& group, AbstractParameterCache* cache);

    const std::unordered_map<int, LinkGroup>& getGroups() const noexcept { return groups; }

private:
    // Filled at construction only; node-based, so the hooks' references to groups stay valid.
    std::unordered_map<int, LinkGroup> groups;
    Relaxed<uint8_t> linkMode { 0 };
};

} // namespace Utils
