#include "ParametersLinker.h"

#include <algorithm>

namespace Utils
{

void ParametersLinker::LinkGroup::propagate (AbstractParameterCache* source, uint8_t mode)
{
    if (caches.empty() || source == nullptr || source->parameter == nullptr)
        return;

    const float v = source->parameter->getValue();
    const float mirror = 0.5f - (v - 0.5f);
    const bool linked = (mode & (linkBit | reverseLinkBit)) != 0;
    const bool mirrored = (mode & invertMask) != 0;

    for (auto* member : caches)
    {
        if (member == source || member->parameter == nullptr)
            continue;

        float value;
        if (linked)
            value = mirrored ? mirror : v;
        else if (mirrored)
            value = mirror;
        else
            continue;

        const float before = member->parameter->getValue();
        // The mark goes first: the member's cache may take the new value (on the audio thread,
        // while this runs on the message thread) as soon as it is written, and must find the
        // mark with it, or its hook would pass the change back and the mark later swallow a
        // genuine change.
        member->skipNextCallback.store (true, std::memory_order_release);
        member->parameter->setValueNotifyingHost (value);
        // A write of the value the member already held is no change for its cache to pass over.
        if (member->parameter->getValue() == before)
            member->skipNextCallback.store (false, std::memory_order_release);
    }
}

void ParametersLinker::LinkGroup::appendToGroup (AbstractParameterCache* cache, uint8_t mask)
{
    caches.push_back (cache);
    invertMask = mask;
}

bool ParametersLinker::LinkGroup::groupContains (const AbstractParameterCache* cache) const
{
    return std::find (caches.begin(), caches.end(), cache) != caches.end();
}

void ParametersLinker::pushCache (int key, AbstractParameterCache* cache, unsigned char invertMask)
{
    auto& group = groups[key];
    group.appendToGroup (cache, invertMask);
    cache->onChange = [this, &group, cache] { propagateIfMode (group, cache); };
}

void ParametersLinker::propagateFrom (AbstractParameterCache* cache, uint8_t mode)
{
    for (auto& entry : groups)
    {
        if (entry.second.groupContains (cache))
        {
            entry.second.propagate (cache, mode);
            return;
        }
    }
}

void ParametersLinker::propagateIfMode (LinkGroup& group, AbstractParameterCache* cache)
{
    const uint8_t mode = linkMode;
    if (mode != 0)
        group.propagate (cache, mode);
}

} // namespace Utils
