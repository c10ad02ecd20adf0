#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <typeinfo>

namespace Utils
{

// A value written by one thread and read by others without a lock: each read takes
// whichever value is current. Reads and writes look like those of a plain member.
template <typename T>
class Relaxed
{
public:
    Relaxed (T initial = T()) noexcept : value (initial) {}
    Relaxed (const Relaxed& other) noexcept : value (other.get()) {}
    Relaxed& operator= (const Relaxed& other) noexcept { set (other.get()); return *this; }
    Relaxed& operator= (T newValue) noexcept { set (newValue); return *this; }
    operator T() const noexcept { return get(); }
    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
    static_assert (std::atomic<T>::is_always_lock_free, "must be safe on the audio thread");
};

// The part of a per-block parameter snapshot that the linker sees.
class AbstractParameterCache
{
public:
    virtual ~AbstractParameterCache() = default;

    // Reads the parameter once; on a change, records it and calls the hook (unless a
    // linked write asked for this change to be passed over).
    virtual void update() = 0;

    bool changedThisBlock = false;
    juce::RangedAudioParameter* parameter = nullptr;
    std::function<void()> onChange;
    // Set by linked writes, possibly from the message thread; read and cleared by the audio thread.
    std::atomic<bool> skipNextCallback { false };
    float normalised = 0.0f;
    float previousNormalised = 0.0f;
};

// Per-block snapshot of one parameter, in a float form (ParameterCache<float>) and a
// switch form (ParameterCache<bool>).
template <typename ValueType>
class ParameterCache final : public AbstractParameterCache
{
public:
    static_assert (std::is_same_v<ValueType, float> || std::is_same_v<ValueType, bool>);

    // Binds the cache to the parameter with this id, at construction. An id without a
    // parameter is a mistake in the code, asserted here; the cache then stays unbound and
    // reports no change. Returns false for it.
    bool bind (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        parameter = state.getParameter (id);
        plainParameter = nullptr;
        jassert (parameter != nullptr);
        if (parameter == nullptr)
            return false;

        normalised = previousNormalised = parameter->getValue();
        cachedValue = previousValue = toPlain (normalised);

        // A float parameter of JUCE's own class reports its plain value mapped to 0 .. 1 as
        // getValue: the mapping is only redone when the plain value moves.
        if constexpr (std::is_same_v<ValueType, float>)
            if (typeid (*parameter) == typeid (juce::AudioParameterFloat))
                plainParameter = static_cast<const juce::AudioParameterFloat*> (parameter);
        return true;
    }

    void update() override
    {
        float p;
        if (plainParameter != nullptr)
        {
            // The same plain value gives the same normalised one, which the last update left
            // in `normalised` (unless that is NaN, which never compares equal).
            const float plain = plainParameter->get();
            if (! forceUpdate && plain == lastPlain && std::signbit (plain) == std::signbit (lastPlain)
                && normalised == normalised)
            {
                changedThisBlock = false;
                return;
            }
            p = plainParameter->convertTo0to1 (plain); // what getValue() returns for it
            lastPlain = plain;
        }
        else if (parameter != nullptr)
        {
            p = parameter->getValue();
        }
        else
        {
            changedThisBlock = false; // unbound: nothing to read
            return;
        }

        // A host may write a value that is not a number (JUCE passes it on): it is no value
        // at all, and the cache keeps the last one.
        if (! std::isfinite (p))
        {
            changedThisBlock = false;
            return;
        }

        if (forceUpdate || p != normalised)
        {
            previousNormalised = normalised;
            normalised = p;
            previousValue = cachedValue.get();
            changedThisBlock = true;
            cachedValue = toPlain (p);

            if (skipNextCallback.exchange (false, std::memory_order_acq_rel))
            {
                // a linked write: this change came from the other voice
            }
            else if (onChange)
            {
                onChange();
            }

            forceUpdate = false;
        }
        else
        {
            changedThisBlock = false;
        }
    }

    // The plain value is read by value-text functions on any thread.
    Relaxed<ValueType> cachedValue { ValueType() };
    ValueType previousValue = ValueType();
    bool forceUpdate = true;

private:
    const juce::AudioParameterFloat* plainParameter = nullptr;
    float lastPlain = 0.0f;

    ValueType toPlain (float normalisedValue) const
    {
        const float plain = parameter->convertFrom0to1 (normalisedValue);
        if constexpr (std::is_same_v<ValueType, bool>)
            return plain != 0.0f;
        else
            return plain;
    }
};

using FloatParameterCache = ParameterCache<float>;
using SwitchParameterCache = ParameterCache<bool>;

} // namespace Utils
