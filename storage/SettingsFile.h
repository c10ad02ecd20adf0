#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "MachineLock.h"

#include <memory>

namespace Utils
{
// The plug-in's small per-user settings store: text values under text keys, kept in memory and
// written whole to one file (binary, compressed binary, XML or JSON), saved a while after the
// last change and at destruction, with an optional machine-wide lock around every file access.
// The lock is waited for only briefly: without it the file is still read, and a save waits for
// the next try (the one at destruction writes anyway).
// The binary and XML layouts are those of juce::PropertiesFile, so such files stay readable.
class SettingsFile : public juce::PropertySet,
                     public juce::ChangeBroadcaster,
                     private juce::Timer
{
public:
    enum StorageFormat
    {
        storeAsBinary = 0,
        storeAsCompressedBinary = 1,
        storeAsXML = 2,
        storeAsJSON = 3
    };

    struct Options
    {
        Options();

        // folder / applicationName + suffix; see the implementation for the rule.
        juce::File getDefaultFile() const;

        juce::String applicationName;
        juce::String filenameSuffix;
        juce::String folderName; // relative to home (or /var), or an absolute path
        juce::String osxLibrarySubFolder;
        bool commonToAllUsers;
        bool ignoreCaseOfKeyNames;
        bool doNotSave;
        int millisecondsBeforeSaving; // > 0 delay, 0 save at once, < 0 only explicit saves
        StorageFormat storageFormat;
        MachineLock* processLock; // not owned; must outlive this object
    };

    explicit SettingsFile (const Options&);
    SettingsFile (const juce::File&, const Options&);
    ~SettingsFile() override;

    // Adds the file's keys to the set; keys the file lacks stay.
    bool reload();
    bool save();
    bool saveIfNeeded();
    bool needsToBeSaved() const;
    void setNeedsToBeSaved (bool);

    const juce::File& getFile() const noexcept { return file; }
    bool isValidFile() const noexcept { return loadedOk; }

    // Readers never read more than this from a file: a settings file is a few lines.
    static constexpr size_t maxFileBytes = 1 << 20;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;

    bool loadAsBinary();
    bool loadFromStream (juce::InputStream&);
    bool loadAsXml();
    bool loadAsJson();

    bool saveAsBinary();
    bool writeToStream (juce::OutputStream&);
    bool saveAsXml();
    bool saveAsJson();
    bool replaceFile (const void* data, size_t size);

    std::unique_ptr<MachineLock::ScopedLockType> createProcessLock() const;

    juce::File file;
    Options options;
    bool loadedOk = false;
    bool needsWriting = false;
    bool finalSave = false; // the destructor's save: there is no later try

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace Utils
