#include "PresetsLibrary.h"

#include "FileReplace.h"
#include "Folders.h"
#include "StateJson.h"

#include "FactoryPresets.h"

namespace
{
const juce::Identifier stateType ("STATE");
const juce::String presetExtension (".preset");

// Holds the machine-wide lock for one piece of file work. The work goes ahead whether or
// not the lock was obtained in time (every preset file is replaced whole, so a reader never
// sees half of one); a null lock (a library that was never attached) is skipped.
struct FileWorkLock
{
    explicit FileWorkLock (MachineLock* l)
        : lock (l != nullptr && l->enter (MachineLock::waitLimitMs) ? l : nullptr)
    {
    }
    ~FileWorkLock()
    {
        if (lock != nullptr)
            lock->exit();
    }
    MachineLock* lock; // only a lock that was obtained
    JUCE_DECLARE_NON_COPYABLE (FileWorkLock)
};

// Picks out the preset with this id.
auto hasId (int id)
{
    return [id] (const Preset& p) { return p.id == id; };
}
} // namespace

PresetsLibrary::PresetsLibrary() = default;

// The parameter state object is destroyed before the library, so there is no listener to remove.
PresetsLibrary::~PresetsLibrary() = default;

void PresetsLibrary::attachToState (juce::AudioProcessorValueTreeState& state, MachineLock* lock)
{
    parameterState = &state;
    processLock = lock;

    defaultPreset.state = state.copyState();
    factoryPresets.push_back (defaultPreset);
    loadFactoryPresets();
    loadUserPresets();

    state.state.addListener (this);
}

void PresetsLibrary::loadFactoryPresets()
{
    for (int i = 0; i < 40; ++i)
    {
        const auto& entry = factoryPresetTable[i];
        factoryPresets.push_back ({ i + 1, entry.name,
                                    juce::ValueTree::readFromData (entry.data, (size_t) entry.size), {} });
    }
}

void PresetsLibrary::setOnChange (std::function<void()> callback)
{
    onChange = std::move (callback);
}

void PresetsLibrary::callOnChange()
{
    if (onChange)
        onChange();
}

const Preset* PresetsLibrary::findPreset (int id) const
{
    for (const auto* list : { &factoryPresets, &userPresets })
        for (const auto& preset : *list)
            if (preset.id == id)
                return &preset;
    return nullptr;
}

const Preset& PresetsLibrary::getCurrentPreset() const
{
    if (const auto* preset = findPreset (currentPresetId))
        return *preset;
    return defaultPreset;
}

bool PresetsLibrary::isUserPreset() const noexcept
{
    return (uint32_t) currentPresetId.get() >= (uint32_t) userIdThreshold;
}

void PresetsLibrary::setModified (bool m)
{
    if (m == modified.get())
        return;
    modified = m;
    callOnChange();
}

void PresetsLibrary::applyState (const juce::ValueTree& tree)
{
    if (parameterState != nullptr)
        StateJson::applyState (*parameterState, tree.createCopy());
}

void PresetsLibrary::loadPreset (int id, bool apply)
{
    currentPresetId = id;
    const auto* preset = findPreset (id);
    if (preset == nullptr)
    {
        currentPresetId = 0;
        preset = factoryPresets.empty() ? &defaultPreset : &factoryPresets.front();
    }

    if (apply)
    {
        applyState (preset->state);
        modified = false;
    }
    callOnChange();
}

void PresetsLibrary::nextPreset()
{
    const bool inUser = isUserPreset();
    const auto& list = inUser ? userPresets : factoryPresets;
    const auto& other = inUser ? factoryPresets : userPresets;

    const auto it = std::find_if (list.begin(), list.end(), hasId (currentPresetId.get()));
    const Preset* target = nullptr;
    if (it != list.end() && std::next (it) != list.end())
        target = &*std::next (it);
    else if (! other.empty())
        target = &other.front();
    else if (! list.empty())
        target = &list.front();

    loadPreset (target != nullptr ? target->id : 0, true);
}

void PresetsLibrary::previousPreset()
{
    const bool inUser = isUserPreset();
    const auto& list = inUser ? userPresets : factoryPresets;
    const auto& other = inUser ? factoryPresets : userPresets;

    const auto it = std::find_if (list.begin(), list.end(), hasId (currentPresetId.get()));
    const Preset* target = nullptr;
    if (it != list.end() && it != list.begin())
        target = &*std::prev (it);
    else if (! other.empty())
        target = &other.back();
    else if (! list.empty())
        target = &list.back();

    loadPreset (target != nullptr ? target->id : 0, true);
}

int PresetsLibrary::findPresetId (const juce::String& name, bool user) const
{
    for (const auto& preset : user ? userPresets : factoryPresets)
        if (preset.name == name)
            return preset.id;
    return 0;
}

void PresetsLibrary::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    if (modified.get())
        return;
    modified = true;
    callOnChange();
}

void PresetsLibrary::selectSlot (uint8_t slot)
{
    if (slot > 1 || slot == currentSlot || parameterState == nullptr)
        return;

    slots[currentSlot] = { true, parameterState->copyState() };
    if (slots[slot].filled)
        applyState (slots[slot].state);
    currentSlot = slot;
}

void PresetsLibrary::copyToOtherSlot()
{
    if (parameterState == nullptr)
        return;
    slots[(currentSlot + 1u) % 2u] = { true, parameterState->copyState() };
}

//==============================================================================
// User presets and their files.

juce::String PresetsLibrary::presetFileStem (const juce::String& name, size_t longest)
{
    // Room for the largest " (n)" a free name could need and for the extension.
    const size_t reserved = 10 + (size_t) presetExtension.length();
    const auto room = longest > reserved ? longest - reserved : 1;
    return juce::String::fromUTF8 (FileReplace::cutToBytes (juce::File::createLegalFileName (name).toStdString(), room).c_str());
}

juce::var PresetsLibrary::presetToJson (const Preset& preset)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (StateJson::presetNameKey, preset.name);
    StateJson::paramsToJson (*object, preset.state);
    return juce::var (object.release());
}

bool PresetsLibrary::presetFromJson (const juce::var& value, Preset& preset)
{
    preset.state = juce::ValueTree (stateType);
    if (auto* object = value.getDynamicObject())
    {
        if (object->hasProperty (StateJson::presetNameKey))
            preset.name = object->getProperty (StateJson::presetNameKey).toString();
        StateJson::jsonToParams (preset.state, object);
    }
    return true;
}

void PresetsLibrary::fixPresetState (Preset& preset) const
{
    if (parameterState == nullptr)
        return;

    for (auto child : preset.state)
    {
        if (! child.hasType (StateJson::paramType) || ! child.hasProperty (StateJson::idProperty)
            || ! child.hasProperty (StateJson::valueProperty))
            continue;
        if (! child.getProperty (StateJson::valueProperty).isVoid())
            continue;
        if (auto* parameter = parameterState->getParameter (child.getProperty (StateJson::idProperty).toString()))
            child.setProperty (StateJson::valueProperty, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

int PresetsLibrary::nextFreeUserPresetId() const
{
    for (int id = userIdThreshold + 1;; ++id)
        if (std::none_of (userPresets.begin(), userPresets.end(), hasId (id)))
            return id;
}

void PresetsLibrary::loadUserPresets()
{
    FileWorkLock guard (processLock);

    const auto files = presetsFolder().findChildFiles (juce::File::findFiles, false, "*" + presetExtension,
                                                       juce::File::FollowSymlinks::yes);
    int nextId = userIdThreshold + 1 + (int) userPresets.size();

    for (const auto& file : files)
    {
        // Only regular files are read: a pipe or device named *.preset would block or never end.
        if (! FileReplace::isRegularFile (file))
            continue;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            continue;

        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes, (ssize_t) StateJson::maxTextBytes + 1);
        const auto parsed = StateJson::parse (bytes.getData(), bytes.getSize());
        if (parsed.isVoid())
            continue;

        Preset preset { nextId, file.getFileNameWithoutExtension(), {}, file };
        presetFromJson (parsed, preset);
        if (parameterState != nullptr)
            StateJson::dropNonFiniteValues (preset.state, *parameterState);
        fixPresetState (preset);
        userPresets.push_back (std::move (preset));
        ++nextId;
    }
}

void PresetsLibrary::saveUserPresetFile (Preset& preset)
{
    FileWorkLock guard (processLock);

    // A preset keeps writing to its own file. A preset without one never takes over an
    // existing file (another preset's, perhaps written by another instance): it gets a
    // free name beside it, and the name inside the file still gives its display name.
    auto target = preset.file;
    if (target == juce::File())
    {
        const auto folder = presetsFolder();
        const auto legalName = presetFileStem (preset.name, FileReplace::longestFileName (folder));
        target = folder.getChildFile (legalName + presetExtension);
        // Any entry counts as taken, a dangling or looping link too: saving never replaces it.
        for (int n = 2; FileReplace::entryExists (target); ++n)
            target = folder.getChildFile (legalName + " (" + juce::String (n) + ")" + presetExtension);
    }

    // Written whole beside the file and renamed over it, so a crash or a full disk leaves the
    // old preset or the new one; a linked preset keeps its link, and a read-only one is kept.
    const auto json = presetToJson (preset);
    if (auto* object = json.getDynamicObject())
    {
        const auto text = StateJson::toText (*object);
        if (FileReplace::replaceContents (target, text.toRawUTF8(), text.getNumBytesAsUTF8()))
            preset.file = target;
    }
}

void PresetsLibrary::deleteUserPresetFile (const Preset& preset)
{
    FileWorkLock guard (processLock);

    // Only the preset's own file: one that was never written has nothing to delete.
    if (preset.file != juce::File() && preset.file.existsAsFile())
        preset.file.deleteFile();
}

int PresetsLibrary::addUserPreset (const juce::String& name, const juce::ValueTree& state)
{
    Preset preset { nextFreeUserPresetId(), name, state.createCopy(), {} };
    fixPresetState (preset);
    saveUserPresetFile (preset);
    userPresets.push_back (std::move (preset));
    return userPresets.back().id;
}

void PresetsLibrary::overwriteCurrentUserPreset (const juce::ValueTree& state)
{
    const auto it = std::find_if (userPresets.begin(), userPresets.end(), hasId (currentPresetId.get()));
    if (it == userPresets.end())
        return;

    it->state = state.createCopy();
    fixPresetState (*it);
    saveUserPresetFile (*it);

    if (modified.get())
    {
        modified = false;
        callOnChange();
    }
}

bool PresetsLibrary::deleteCurrentUserPreset()
{
    if (! isUserPreset())
        return false;

    const auto it = std::find_if (userPresets.begin(), userPresets.end(), hasId (currentPresetId.get()));
    if (it == userPresets.end())
        return false;

    currentPresetId = it == userPresets.begin() ? 0 : std::prev (it)->id;
    deleteUserPresetFile (*it);
    userPresets.erase (it);
    return true;
}
