#include "SettingsFile.h"

#include "FileReplace.h"
#include "JsonGuard.h"

#include <cstring>

namespace Utils
{
namespace
{
constexpr int magicNumber = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
constexpr int magicNumberCompressed = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

// JUCE's XML and JSON parsers recurse once per level of nesting: deeper text than any
// settings file holds is refused before it can exhaust the stack of the host's thread.
constexpr int maxNesting = 100;

// Reads at most `limit` bytes; false when the stream holds more than that.
bool readLimited (juce::InputStream& in, juce::MemoryBlock& data, size_t limit)
{
    data.reset();
    char buffer[4096];

    while (! in.isExhausted())
    {
        const auto n = in.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        if (data.getSize() + (size_t) n > limit)
        {
            data.append (buffer, limit - data.getSize());
            return false;
        }
        data.append (buffer, (size_t) n);
    }
    return true;
}

bool readFileText (const juce::File& f, juce::String& text, bool& opened)
{
    juce::FileInputStream in (f);
    opened = in.openedOk();
    juce::MemoryBlock data;
    if (! opened || ! readLimited (in, data, SettingsFile::maxFileBytes))
        return false;
    text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return true;
}

// JUCE's XML reader expands entities declared in a document type (recursively, and
// from other files); our files never have one. References other than the five predefined
// entities and character references are refused as well, so that the nesting scan below sees
// the markup exactly as the parser will.
bool xmlHasOnlyPlainReferences (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return false;

    for (int i = text.indexOfChar ('&'); i >= 0; i = text.indexOfChar (i + 1, '&'))
    {
        const auto rest = text.substring (i + 1, i + 12);
        const auto end = rest.indexOfChar (';');
        if (end <= 0)
            return false;

        const auto name = rest.substring (0, end);
        const bool predefined = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
        const bool decimal = name.startsWithChar ('#') && name.length() > 1
                             && name.substring (1).containsOnly ("0123456789");
        const bool hex = name.startsWithIgnoreCase ("#x") && name.length() > 2
                         && name.substring (2).containsOnly ("0123456789abcdefABCDEF");
        if (! (predefined || decimal || hex))
            return false;
    }
    return true;
}

// Follows the reader's grammar closely enough never to see less nesting than it does: elements
// open on "<name" and close on "</", "/>" closes an empty element, attribute values are quoted,
// and comments, CDATA sections and processing instructions hold no markup.
bool xmlNestingWithinLimit (const juce::String& text)
{
    const auto s = text.toStdString();
    const auto n = s.size();
    int depth = 0;
    size_t i = 0;

    auto skipPast = [&] (const char* terminator)
    {
        const auto at = s.find (terminator, i);
        i = at == std::string::npos ? n : at + std::strlen (terminator);
    };

    while (i < n)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        if (s.compare (i, 4, "<!--") == 0)
            skipPast ("-->");
        else if (s.compare (i, 9, "<![CDATA[") == 0)
            skipPast ("]]>");
        else if (s.compare (i, 2, "<?") == 0)
            skipPast ("?>");
        else if (s.compare (i, 2, "</") == 0 || s.compare (i, 2, "<!") == 0)
        {
            if (s[i + 1] == '/' && depth > 0)
                --depth;
            skipPast (">");
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            size_t j = i + 1;
            char quote = 0;
            for (; j < n; ++j)
            {
                const char c = s[j];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            const bool empty = j < n && j > i + 1 && s[j - 1] == '/';
            if (! empty && ++depth > maxNesting)
                return false;
            i = j + 1;
        }
    }
    return true;
}
} // namespace

//==============================================================================
SettingsFile::Options::Options()
    : commonToAllUsers (false),
      ignoreCaseOfKeyNames (false),
      doNotSave (false),
      millisecondsBeforeSaving (3000),
      storageFormat (storeAsJSON),
      processLock (nullptr)
{
}

juce::File SettingsFile::Options::getDefaultFile() const
{
    // An absolute folderName is taken as it is by getChildFile.
    const auto folder = juce::File (commonToAllUsers ? "/var" : "~")
                            .getChildFile (folderName.isNotEmpty() ? folderName : ("." + applicationName));

    return filenameSuffix.startsWithChar ('.')
               ? folder.getChildFile (applicationName).withFileExtension (filenameSuffix)
               : folder.getChildFile (applicationName + "." + filenameSuffix);
}

//==============================================================================
SettingsFile::SettingsFile (const Options& o) : SettingsFile (o.getDefaultFile(), o) {}

SettingsFile::SettingsFile (const juce::File& f, const Options& o)
    : juce::PropertySet (o.ignoreCaseOfKeyNames),
      file (f),
      options (o)
{
    reload();
}

SettingsFile::~SettingsFile()
{
    const juce::ScopedLock sl (getLock());
    if (needsWriting)
    {
        // There is no later to try again: a change is written even when the lock is not ours
        // in time (the file is replaced whole, so readers still see the old or the new one).
        finalSave = true;
        save();
    }
}

std::unique_ptr<MachineLock::ScopedLockType> SettingsFile::createProcessLock() const
{
    if (options.processLock == nullptr)
        return {};
    return std::make_unique<MachineLock::ScopedLockType> (*options.processLock);
}

bool SettingsFile::reload()
{
    // Read with the lock when it is ours in time, and without it otherwise: every writer
    // replaces the file whole, so a read never sees half of one.
    const auto pl = createProcessLock();

    // Only a regular file is read: a named pipe would block the host's thread for good.
    loadedOk = ! file.exists() || (FileReplace::isRegularFile (file) && (loadAsBinary() || loadAsXml() || loadAsJson()));
    return loadedOk;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

void SettingsFile::setNeedsToBeSaved (bool shouldBeSaved)
{
    const juce::ScopedLock sl (getLock());
    needsWriting = shouldBeSaved;
}

void SettingsFile::propertyChanged()
{
    sendChangeMessage();
    needsWriting = true;

    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());

    stopTimer();

    if (options.doNotSave || file == juce::File() || file.isDirectory()
        || ! file.getParentDirectory().createDirectory())
        return false;

    switch (options.storageFormat)
    {
        case storeAsXML:  return saveAsXml();
        case storeAsJSON: return saveAsJson();
        case storeAsBinary:
        case storeAsCompressedBinary:
        default:          return saveAsBinary();
    }
}

//==============================================================================
bool SettingsFile::loadAsBinary()
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || in.getTotalLength() < 4)
        return false;

    const auto magic = in.readInt();

    if (magic == magicNumberCompressed)
    {
        juce::SubregionStream compressed (&in, 4, -1, false);
        juce::GZIPDecompressorInputStream pairs (compressed);
        return loadFromStream (pairs);
    }

    if (magic == magicNumber)
        return loadFromStream (in);

    return false;
}

bool SettingsFile::loadFromStream (juce::InputStream& input)
{
    // The pairs are read from memory, at most maxFileBytes of them (a compressed file can
    // expand to any size), so that no count or length in the file can make a read run away.
    juce::MemoryBlock data;
    juce::BufferedInputStream in (input, 2048);
    readLimited (in, data, maxFileBytes);

    const auto size = data.getSize();
    data.append ("\0\0\0\0", 4); // the UTF-8 decoder may look a few bytes past a broken text
    const auto* bytes = static_cast<const char*> (data.getData());

    if (size < 4)
        return true;

    auto count = (int) juce::ByteOrder::littleEndianInt (bytes);
    size_t pos = 4;

    auto readText = [&]
    {
        const auto start = pos;
        while (pos < size && bytes[pos] != 0)
            ++pos;
        const auto text = juce::String::fromUTF8 (bytes + start, (int) (pos - start));
        if (pos < size)
            ++pos; // the zero byte
        return text;
    };

    // A negative count means no pairs; counting down in 64 bits cannot overflow.
    for (auto remaining = (juce::int64) count; remaining > 0 && pos < size; --remaining)
    {
        const auto key = readText();
        const auto value = readText();
        if (key.isNotEmpty())
            getAllProperties().set (key, value);
    }
    return true;
}

bool SettingsFile::loadAsXml()
{
    juce::String text;
    bool opened = false;
    if (! readFileText (file, text, opened) || ! xmlHasOnlyPlainReferences (text) || ! xmlNestingWithinLimit (text))
        return false;

    juce::XmlDocument parser (text);
    const auto doc = parser.getDocumentElementIfTagMatches (fileTag);
    if (doc == nullptr)
        return false;

    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        getAllProperties().set (name,
                                e->getFirstChildElement() != nullptr
                                    ? e->getFirstChildElement()->toString (
                                          juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                    : e->getStringAttribute (valueAttribute));
    }
    return true;
}

bool SettingsFile::loadAsJson()
{
    juce::String text;
    bool opened = false;
    const bool complete = readFileText (file, text, opened);
    if (! opened)
        return false;

    // Text that is no JSON object (too long or too deep to be ours included) loads nothing.
    if (! complete || ! JsonGuard::isSafeToParse (text, maxNesting))
        return true;

    const auto parsed = juce::JSON::parse (text);
    if (auto* object = parsed.getDynamicObject())
        for (const auto& member : object->getProperties())
            setValue (member.name.toString(), member.value);

    return true;
}

//==============================================================================
bool SettingsFile::writeToStream (juce::OutputStream& out)
{
    const auto& props = getAllProperties();
    const auto& keys = props.getAllKeys();
    const auto& values = props.getAllValues();
    const auto count = props.size();

    if (! out.writeInt (count))
        return false;

    for (int i = 0; i < count; ++i)
        if (! out.writeString (keys[i]) || ! out.writeString (values[i]))
            return false;

    return true;
}

bool SettingsFile::replaceFile (const void* data, size_t size)
{
    const auto pl = createProcessLock();
    if (pl != nullptr && ! pl->isLocked() && ! finalSave)
    {
        // Another process holds the lock longer than we wait: the change stays pending and is
        // tried again after the usual delay.
        if (options.millisecondsBeforeSaving > 0)
            startTimer (options.millisecondsBeforeSaving);
        return false;
    }

    // The new bytes replace the old file only once they are completely written: a full disk or
    // a crash never leaves a truncated settings file.
    if (! FileReplace::replaceContents (file, data, size))
        return false;

    needsWriting = false;
    return true;
}

bool SettingsFile::saveAsBinary()
{
    juce::MemoryOutputStream out;

    if (options.storageFormat == storeAsCompressedBinary)
    {
        out.writeInt (magicNumberCompressed);

        juce::GZIPCompressorOutputStream zipped (out, 9);
        if (! writeToStream (zipped))
            return false;
    }
    else
    {
        out.writeInt (magicNumber);
        if (! writeToStream (out))
            return false;
    }

    return replaceFile (out.getData(), out.getDataSize());
}

bool SettingsFile::saveAsXml()
{
    juce::XmlElement doc (fileTag);
    const auto& props = getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, props.getAllKeys()[i]);

        // A value that is itself an XML document is kept as an element (one the reader would
        // refuse stays text, and is not handed to the parser either).
        const auto& value = props.getAllValues()[i];
        if (auto child = xmlHasOnlyPlainReferences (value) && xmlNestingWithinLimit (value) ? juce::parseXML (value) : nullptr)
            e->addChildElement (child.release());
        else
            e->setAttribute (valueAttribute, value);
    }

    juce::MemoryOutputStream text;
    doc.writeTo (text, {});
    return replaceFile (text.getData(), text.getDataSize());
}

bool SettingsFile::saveAsJson()
{
    auto object = std::make_unique<juce::DynamicObject>();
    const auto& props = getAllProperties();
    for (int i = 0; i < props.size(); ++i)
        object->setProperty (props.getAllKeys()[i], props.getAllValues()[i]);

    const auto text = juce::JSON::toString (juce::var (object.release()));
    return replaceFile (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace Utils
