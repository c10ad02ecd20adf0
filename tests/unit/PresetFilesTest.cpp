/*
 * Tests how the presets library turns the files in a temporary presets folder into user presets,
 * and how it names, writes and deletes those files. Each test first fills the folder with files,
 * links or a pipe. It then builds a fresh processor through start(), whose library has read the
 * folder by the time the test looks at it, and checks the user list, the ids and the files left on
 * disk. Calling start() a second time rebuilds the processor, so a new library rereads the folder;
 * this is how a test shows that what was written survives a restart. Parameters are changed with
 * touchParameter() and read back with plain().
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <sys/resource.h>

using namespace PresetTestSupport;

namespace
{
struct PresetFiles : ::testing::Test
{
    // Every processor built by start() takes its presets folder from this home, so files written
    // by one library are there for the next.
    TestHome::Scoped home;
    std::unique_ptr<MultiPitchShifterAudioProcessor> processor;

    juce::File folder() const { return home.presetsFolder(); }

    // The old processor is destroyed before the new one is built, so two libraries never exist at
    // once over the same folder. The returned reference is only valid until the next call.
    PresetsLibrary& start()
    {
        processor.reset();
        processor = std::make_unique<MultiPitchShifterAudioProcessor>();
        return processor->getPresetsLibrary();
    }

    // Lists plain files directly inside the folder, leaving directories out, and sorts them
    // case-sensitively so that comparisons don't depend on listing order. A space sorts before
    // '.', so the result reads "Pad (2).preset,Pad (3).preset,Pad.preset".
    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Does a linear search of the current processor's user list and returns the first exact name
    // match, or nullptr when there is none. The pointer goes into the library's vector, so it must
    // not be kept across start() or a change to the list.
    const Preset* userPreset (const juce::String& name)
    {
        for (const auto& p : processor->getPresetsLibrary().getUserPresets())
            if (p.name == name)
                return &p;
        return nullptr;
    }
};
} // namespace

// Traced: a gives "Alpha" from its presetName. b (not JSON), e (a number) and f (empty) are
// skipped. c has no presetName, so it takes its file name "c". d is an array and becomes "d". g's
// numeric presetName becomes the text "7". notes.txt has the wrong extension and sub.preset is a
// directory, so neither is read.
TEST_F (PresetFiles, LoadingGivesIdsInListingOrderAndNamesFromTheFileOrItsName)
{
    writePresetFile (folder(), "a.preset", "{\"presetName\": \"Alpha\", \"delay1\": 10}");
    writePresetFile (folder(), "b.preset", "{ not json");
    writePresetFile (folder(), "c.preset", "{\"delay1\": 30}");
    writePresetFile (folder(), "d.preset", "[1, 2, 3]");
    writePresetFile (folder(), "e.preset", "42");
    writePresetFile (folder(), "f.preset", "");
    writePresetFile (folder(), "g.preset", "{\"presetName\": 7}");
    writePresetFile (folder(), "notes.txt", "{\"delay1\": 1}");
    folder().getChildFile ("sub.preset").createDirectory();

    auto& lib = start();
    const auto& user = lib.getUserPresets();
    // Order follows the folder listing; only the set of names and the dense ids are fixed.
    juce::StringArray names;
    for (size_t i = 0; i < user.size(); ++i)
    {
        // User ids are dense and start at 101, counted in list order.
        EXPECT_EQ (user[i].id, 101 + (int) i);
        names.add (user[i].name);
    }
    // The sort is case-sensitive: digits come before capitals and capitals before small letters,
    // giving 7, Alpha, c, d.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "7|Alpha|c|d");

    // An array becomes a preset with an empty state: applying it gives every default.
    touchParameter (*processor, "delay1", 500.0);
    lib.loadPreset (lib.findPresetId ("d", true), true);
    EXPECT_EQ (userPreset ("d")->state.getNumChildren(), 0);
    EXPECT_FLOAT_EQ (plain (*processor, "delay1"), 0.0f);
}

TEST_F (PresetFiles, NullValuesAreFilledWithDefaultsAndUnknownKeysSurviveASave)
{
    // delay1 and hicut2 are null, futureKey is not a parameter, and pitch1 has a real value that
    // the save will later change.
    writePresetFile (folder(), "Lead.preset",
                     "{\"presetName\": \"Lead\", \"delay1\": null, \"hicut2\": null, \"futureKey\": \"kept\", \"pitch1\": 0.25}");
    auto& lib = start();
    const auto* lead = userPreset ("Lead");
    ASSERT_NE (lead, nullptr);
    const auto delay1 = lead->state.getChildWithProperty ("id", "delay1").getProperty ("value");
    // The null is replaced by the parameter's default as a double, not left void or stored as an
    // int.
    EXPECT_TRUE (delay1.isDouble());
    EXPECT_EQ ((double) delay1, 0.0);
    // hicut2's default is 20000, the top of its range, so a null shows up as that number and not
    // as zero.
    EXPECT_EQ ((double) lead->state.getChildWithProperty ("id", "hicut2").getProperty ("value"), 20000.0);

    lib.loadPreset (lead->id, true);
    touchParameter (*processor, "pitch1", 0.5);
    // Overwriting writes the live tree state into the preset's file; the checks below read that
    // file directly, without a library.
    lib.overwriteCurrentUserPreset (processor->getValueTreeState()->copyState());

    const auto reread = juce::JSON::parse (folder().getChildFile ("Lead.preset"));
    // A key that matches no parameter is carried through the rewrite unchanged.
    EXPECT_EQ (reread["futureKey"].toString(), "kept");
    EXPECT_EQ ((double) reread["pitch1"], 0.5);
    EXPECT_EQ (reread["presetName"].toString(), "Lead");
}

// The expected text shows the format. There is a two-space indent and CRLF line ends, presetName
// comes first with its quotes escaped, and then each PARAM child follows in tree order. Each value
// keeps its kind: a double, a bool, a string that looks like a number, and an int.
TEST_F (PresetFiles, PresetFileTextIsTheStateTextForm)
{
    auto& lib = start();
    juce::ValueTree state ("STATE");
    const std::pair<const char*, juce::var> entries[] = { { "delay1", 250.5 }, { "mono", true }, { "hicut1", "13998.0" },
                                                          { "feedback1", 3 } };
    for (const auto& [id, value] : entries)
        state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    // A child that is not a PARAM does not appear in the file.
    state.appendChild (juce::ValueTree ("OTHER", { { "id", "x" } }), nullptr);

    lib.addUserPreset (juce::CharPointer_UTF8 ("Br\xc3\xbc" "cke \"1\""), state);
    // The double quotes of the preset name are dropped from the file name, while the non-ASCII
    // character stays.
    const auto file = folder().getChildFile (juce::CharPointer_UTF8 ("Br\xc3\xbc" "cke 1.preset"));
    // If the file is missing, the failure message lists what was actually written.
    ASSERT_TRUE (file.existsAsFile()) << fileNames().joinIntoString (",");
    juce::MemoryBlock bytes;
    // The bytes are read raw so that the CRLF line ends are compared exactly.
    file.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(),
               juce::String (juce::CharPointer_UTF8 ("{\r\n  \"presetName\": \"Br\xc3\xbc" "cke \\\"1\\\"\",\r\n"
                                                     "  \"delay1\": 250.5,\r\n  \"mono\": true,\r\n"
                                                     "  \"hicut1\": \"13998.0\",\r\n  \"feedback1\": 3\r\n}")));
}

// The name "A/B:C" loses its slash and colon in the file name. Deleting removes the file the
// preset was read from, which need not match the preset's name.
TEST_F (PresetFiles, LegalFileNamesAndDeletionOfThePresetsOwnFile)
{
    writePresetFile (folder(), "Lead.preset", "{\"presetName\": \"Solo\", \"delay1\": 5}");
    writePresetFile (folder(), "Solo.preset", "{\"presetName\": \"Other\", \"delay1\": 6}");
    auto& lib = start();

    const int abc = lib.addUserPreset ("A/B:C", processor->getValueTreeState()->copyState());
    EXPECT_TRUE (folder().getChildFile ("ABC.preset").existsAsFile());
    // Loading without applying makes the preset current; deleteCurrentUserPreset always acts on
    // the current preset.
    lib.loadPreset (abc, false);
    EXPECT_TRUE (lib.deleteCurrentUserPreset());
    EXPECT_FALSE (folder().getChildFile ("ABC.preset").exists());

    // The preset named Solo lives in Lead.preset: deleting it removes that file, and the
    // other preset's Solo.preset stays.
    lib.loadPreset (lib.findPresetId ("Solo", true), false);
    EXPECT_TRUE (lib.deleteCurrentUserPreset());
    // Only Lead.preset held the preset named Solo, so it is the file removed, and the other
    // preset's Solo.preset is left alone.
    EXPECT_EQ (fileNames().joinIntoString (","), "Solo.preset");

    // After a restart the library lists one preset, named from the text inside the file that is
    // left.
    auto& again = start();
    ASSERT_EQ (again.getUserPresets().size(), 1u);
    EXPECT_EQ (again.getUserPresets()[0].name, "Other");
}

// A long name in a script of several bytes a character: its file name is cut, between whole
// characters, to fit the file system's 255 bytes with a " (n)" and the extension, and a new
// library lists the presets whole, by the name inside their files.
TEST_F (PresetFiles, LongNamesOfAnyScriptAreKept)
{
    // A three-character string repeated 30 times gives a 90-character name. Adding it twice forces
    // both a shortened file name and a " (n)" suffix.
    const juce::String kana = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86"), 30);
    ASSERT_EQ (kana.length(), 90);
    auto& lib = start();
    lib.addUserPreset (kana, processor->getValueTreeState()->copyState());
    lib.addUserPreset (kana, processor->getValueTreeState()->copyState());

    const auto names = fileNames();
    ASSERT_EQ (names.size(), 2);
    for (const auto& name : names)
    {
        // Each file name, including any suffix and the extension, fits the 255-byte limit.
        EXPECT_LE (name.getNumBytesAsUTF8(), 255u) << name;
        // The cut falls between whole characters, so what is left is still valid UTF-8.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), 1000)) << name;
        // Removing any " (n)" and the extension leaves the stem. For the file without a suffix,
        // the first call returns the whole name. The stem must be a prefix of the full name.
        EXPECT_TRUE (kana.startsWith (name.upToFirstOccurrenceOf (" (", false, false).upToLastOccurrenceOf (".preset", false, false)));
    }

    auto& again = start();
    ASSERT_EQ (again.getUserPresets().size(), 2u);
    for (const auto& p : again.getUserPresets())
        EXPECT_EQ (p.name, kana);
}

TEST_F (PresetFiles, OverwriteKeepsWritingThePresetsOwnFile)
{
    // The preset "Solo" lives in Lead.preset, so an overwrite by name would create Solo.preset;
    // the check shows it does not.
    writePresetFile (folder(), "Lead.preset", "{\"presetName\": \"Solo\", \"delay1\": 5}");
    auto& lib = start();
    lib.loadPreset (lib.findPresetId ("Solo", true), true);
    touchParameter (*processor, "delay1", 77.0);
    lib.overwriteCurrentUserPreset (processor->getValueTreeState()->copyState());
    EXPECT_EQ (fileNames().joinIntoString (","), "Lead.preset");

    auto& again = start();
    ASSERT_EQ (again.getUserPresets().size(), 1u);
    EXPECT_EQ (again.getUserPresets()[0].name, "Solo");
    // The new value 77 is read back by a fresh library, showing the write went into Lead.preset.
    EXPECT_EQ ((double) again.getUserPresets()[0].state.getChildWithProperty ("id", "delay1").getProperty ("value"), 77.0);
}

// A new preset whose file name is taken gets a free name beside it, so both presets
// survive the next start under their own names.
TEST_F (PresetFiles, SavingANewPresetNeverReplacesAnExistingFile)
{
    writePresetFile (folder(), "Pad.preset", "{\"presetName\": \"Pad\", \"delay1\": 1}");
    auto& lib = start();
    // The existing Pad.preset takes the plain name, so the two new presets get "Pad (2)" and "Pad
    // (3)". Numbering starts at 2.
    lib.addUserPreset ("Pad", processor->getValueTreeState()->copyState());
    lib.addUserPreset ("Pad", processor->getValueTreeState()->copyState());
    EXPECT_EQ (fileNames().joinIntoString (","), "Pad (2).preset,Pad (3).preset,Pad.preset");
    // The file that was already there keeps its own delay1 of 1.
    EXPECT_EQ ((double) juce::JSON::parse (folder().getChildFile ("Pad.preset"))["delay1"], 1.0);

    auto& again = start();
    EXPECT_EQ (again.getUserPresets().size(), 3u);
    for (const auto& p : again.getUserPresets())
        EXPECT_EQ (p.name, "Pad");
}

// Names held by dangling or looping links are taken as well: the links stay as they are.
TEST_F (PresetFiles, LinksThatLeadNowhereAreTakenNames)
{
    // The folder has to be made here because no preset file is written before the links.
    folder().createDirectory();
    const auto dangling = folder().getChildFile ("Pad.preset");
    const auto looping = folder().getChildFile ("Loop.preset");
    // The dangling link points outside the presets folder to a path that does not exist. The
    // second link points at itself.
    ASSERT_EQ (::symlink ("../nowhere/Pad.preset", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("Loop.preset", looping.getFullPathName().toRawUTF8()), 0);

    auto& lib = start();
    lib.addUserPreset ("Pad", processor->getValueTreeState()->copyState());
    lib.addUserPreset ("Loop", processor->getValueTreeState()->copyState());

    for (const auto& link : { dangling, looping })
        EXPECT_TRUE (link.isSymbolicLink()) << link.getFileName();
    // No directory named nowhere exists, so the save did not follow the dangling link and create
    // its target.
    EXPECT_FALSE (folder().getSiblingFile ("nowhere").exists());
    EXPECT_TRUE (folder().getChildFile ("Pad (2).preset").existsAsFile());
    EXPECT_TRUE (folder().getChildFile ("Loop (2).preset").existsAsFile());
}

// Overwriting a preset keeps the file's mode; a preset the user made read-only is not
// overwritten at all, and a linked preset is written through its link.
TEST_F (PresetFiles, OverwriteKeepsModeAndLinksAndSparesReadOnlyFiles)
{
    // stat follows links, so a linked file reports its target's mode. The mask 07777 keeps the
    // permission bits together with the setuid, setgid and sticky bits. If stat fails, the zeroed
    // struct gives mode 0.
    auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        ::stat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    };

    const juce::String original = "{\"presetName\": \"Keep\", \"delay1\": 12}";
    // Private.preset has no presetName, so it is listed as "Private", its file name.
    writePresetFile (folder(), "Private.preset", "{\"delay1\": 1}");
    writePresetFile (folder(), "Keep.preset", original);
    // Linked.preset in the presets folder is a link to this file in the home's shared folder,
    // outside the presets folder.
    const auto elsewhere = home.home().getChildFile ("shared/Linked.preset");
    writePresetFile (elsewhere.getParentDirectory(), elsewhere.getFileName(), "{\"delay1\": 2}");
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                          folder().getChildFile ("Linked.preset").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::chmod (folder().getChildFile ("Private.preset").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::chmod (folder().getChildFile ("Keep.preset").getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::chmod (elsewhere.getFullPathName().toRawUTF8(), 0640), 0);

    auto& lib = start();
    // delay1 is set once to 99; each overwrite in the loop below writes this same live state.
    touchParameter (*processor, "delay1", 99.0);

    for (const char* name : { "Private", "Keep", "Linked" })
    {
        // Each preset is loaded without applying, so the touched delay1 of 99 stays live.
        // isUserPreset guards against a failed lookup, because findPresetId gives 0 (default) for
        // a name it can't find.
        lib.loadPreset (lib.findPresetId (name, true), false);
        ASSERT_TRUE (lib.isUserPreset()) << name;
        lib.overwriteCurrentUserPreset (processor->getValueTreeState()->copyState());
    }

    const auto privateFile = folder().getChildFile ("Private.preset");
    EXPECT_EQ ((double) juce::JSON::parse (privateFile)["delay1"], 99.0);
    EXPECT_EQ (modeOf (privateFile), 0600u);

    // The read-only file keeps both its text and its 0444 mode.
    EXPECT_EQ (folder().getChildFile ("Keep.preset").loadFileAsString(), original);
    EXPECT_EQ (modeOf (folder().getChildFile ("Keep.preset")), 0444u);

    EXPECT_TRUE (folder().getChildFile ("Linked.preset").isSymbolicLink());
    // The new value reaches the link's target and the link itself stays a link.
    EXPECT_EQ ((double) juce::JSON::parse (elsewhere)["delay1"], 99.0);
    EXPECT_EQ (modeOf (elsewhere), 0640u);

    // No temporary or duplicate files are left over from the three overwrites.
    EXPECT_EQ (fileNames().joinIntoString (","), "Keep.preset,Linked.preset,Private.preset");
}

TEST_F (PresetFiles, IdsAfterDeletion)
{
    auto& lib = start();
    const auto state = processor->getValueTreeState()->copyState();
    // With no user presets, the first free id is 101.
    EXPECT_EQ (lib.nextFreeUserPresetId(), 101);
    const int a = lib.addUserPreset ("one", state);
    const int b = lib.addUserPreset ("two", state);
    const int c = lib.addUserPreset ("three", state);
    EXPECT_EQ (juce::String (a) + "," + juce::String (b) + "," + juce::String (c), "101,102,103");

    lib.loadPreset (b, true);
    touchParameter (*processor, "delay1", 9.0);
    // Deleting 102 makes 101 the current preset. The flag stays set and the parameters keep 9,
    // because the new current preset is not applied.
    EXPECT_TRUE (lib.deleteCurrentUserPreset());
    EXPECT_EQ (lib.getCurrentPreset().id, 101);
    EXPECT_TRUE (lib.isModified()) << "deletion leaves the flag alone";
    EXPECT_FLOAT_EQ (plain (*processor, "delay1"), 9.0f) << "the new current preset is not applied";

    // The lowest free id, 102, is used again, but the new entry goes at the end of the list after
    // 103.
    EXPECT_EQ (lib.addUserPreset ("four", state), 102);
    EXPECT_EQ (lib.getUserPresets().back().id, 102) << "appended after 103";

    lib.loadPreset (101, false);
    EXPECT_TRUE (lib.deleteCurrentUserPreset());
    // Deleting 101, the first user preset, leaves default (id 0) as the current preset.
    EXPECT_EQ (lib.getCurrentPreset().id, 0);

    lib.loadPreset (0, false);
    // Default can't be deleted: the call returns false and the two user presets remain.
    EXPECT_FALSE (lib.deleteCurrentUserPreset());
    EXPECT_EQ (lib.getUserPresets().size(), 2u);
}

// The file is replaced by renaming a finished temporary file over it: when the new text
// cannot be written whole (here a file size limit stands in for a full disk), the old
// preset stays as it was and no temporary file is left behind.
TEST_F (PresetFiles, AFailedSaveLeavesTheOldFileWhole)
{
    const juce::String original = "{\"presetName\": \"Keep\", \"delay1\": 12}";
    writePresetFile (folder(), "Keep.preset", original);
    auto& lib = start();
    lib.loadPreset (lib.findPresetId ("Keep", true), true);
    touchParameter (*processor, "delay1", 99.0);

    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored while the limit is low. Going over the limit then makes the write fail
    // instead of ending the process. Both the limit and the handler are restored straight after
    // the one overwrite.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The soft limit is set to 40 bytes. The formatted text of all parameters is longer than that,
    // so it cannot be written whole.
    small.rlim_cur = 40;
    ::setrlimit (RLIMIT_FSIZE, &small);
    lib.overwriteCurrentUserPreset (processor->getValueTreeState()->copyState());
    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (folder().getChildFile ("Keep.preset").loadFileAsString(), original);
    EXPECT_EQ (fileNames().joinIntoString (","), "Keep.preset");

    // Once writing works again the same preset writes its own file.
    lib.overwriteCurrentUserPreset (processor->getValueTreeState()->copyState());
    EXPECT_EQ ((double) juce::JSON::parse (folder().getChildFile ("Keep.preset"))["delay1"], 99.0);
    EXPECT_EQ (fileNames().joinIntoString (","), "Keep.preset");
}

// Loading survives any file content: bad files are skipped or become presets whose
// values stay inside the parameters' ranges when applied, and saving them gives JSON.
TEST_F (PresetFiles, LoadingSurvivesBadFiles)
{
    // The texts become t0 to t8 in this order: deep nesting, two cut-off minus signs, NaN,
    // non-finite and odd-kind values, a duplicate key, an empty name, and a file with only id and
    // value keys.
    juce::StringArray texts {
        juce::String::repeatedString ("[", 300000), "[-", "{\"delay1\": -",
        "{\"delay1\": NaN}", "{\"delay1\": \"nan\", \"pitch1\": 1e999, \"hicut1\": \"-inf\"}",
        "{\"delay1\": [1, {\"a\": null}], \"mono\": \"yes\", \"presetName\": {\"x\": 1}}",
        "{\"delay1\": 5, \"delay1\": 6}", "{\"presetName\": \"\"}", "{\"id\": 1, \"value\": 2}",
    };
    // 1 MiB plus ten spaces in front of "{}" goes over the size limit. The file is skipped even
    // though its JSON is valid.
    texts.add (juce::String::repeatedString (" ", (1 << 20) + 10) + "{}"); // over the size limit
    int n = 0;
    for (const auto& text : texts)
        writePresetFile (folder(), "t" + juce::String (n++) + ".preset", text);
    // The presetName holds bytes that are not valid UTF-8, but the file is still loaded.
    const unsigned char invalidUtf8[] = "{\"presetName\": \"\xff\xc3\", \"delay1\": 7}";
    folder().getChildFile ("bytes.preset").replaceWithData (invalidUtf8, sizeof (invalidUtf8) - 1);
    const unsigned char withBom[] = "\xef\xbb\xbf{\"delay1\": 5}";
    folder().getChildFile ("bom.preset").replaceWithData (withBom, sizeof (withBom) - 1);
    ::mkfifo (folder().getChildFile ("pipe.preset").getFullPathName().toRawUTF8(), 0644);

    // Skipped: the deep nesting, the two cut-off minus signs, NaN (not JSON), the
    // oversized file and the pipe.
    auto& lib = start();
    // Kept: t4 to t8, bytes.preset and bom.preset, which makes 7. Skipped: t0 to t3, t9 and the
    // pipe.
    EXPECT_EQ (lib.getUserPresets().size(), 7u);
    // The ids are copied first, so the loop holds no references into the library's list while the
    // overwrites change presets in it.
    const auto ids = [&] { std::vector<int> v; for (const auto& p : lib.getUserPresets()) v.push_back (p.id); return v; }();
    for (int id : ids)
    {
        lib.loadPreset (id, true);
        for (auto* parameter : processor->getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << lib.getCurrentPreset().name;
        lib.overwriteCurrentUserPreset (processor->getValueTreeState()->copyState());
        // The rewritten file of each preset, odd ones included, parses back as a JSON object.
        EXPECT_TRUE (juce::JSON::parse (lib.getCurrentPreset().file).isObject()) << lib.getCurrentPreset().file.getFileName();
    }
}
