#pragma once

// One factory preset as the module carries it: its display name and the bytes of its
// state tree in JUCE's binary value-tree form (juce::ValueTree::readFromData).
struct FactoryPresetEntry
{
    const char* name;
    const char* data;
    int size;
};

// The 40 factory presets in id order: entry k is the preset with id k + 1.
extern const FactoryPresetEntry factoryPresetTable[40];
