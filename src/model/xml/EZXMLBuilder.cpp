#include "EZXMLBuilder.h"

#include "EZXMLOutput.h"
#include "foundation/system/KSLog.h"

// The distribution's expat is built with DTD support; this makes its guards against entity
// expansion visible (they are declared only under XML_DTD).
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// One QString per distinct short text. Element names, attribute names and class names repeat on
// every row of a document; sharing them spares an allocation and a UTF-8 decoding each time.
class StringPool
{
public:
    QString intern(std::string_view bytes)
    {
        const quint64 hash = hashOf(bytes);
        if (m_slots.empty())
            m_slots.resize(kFirstSlots);
        const size_t mask = m_slots.size() - 1;
        for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
            Slot &slot = m_slots[at];
            if (!slot.used)
                break;
            if (slot.hash == hash && slot.key == bytes)
                return slot.string;
        }
        QString string = EZXML::textFromUtf8(bytes);
        if (m_keys.size() < kCapacity) {  // a hostile text must not grow it without end
            m_keys.emplace_back(bytes);
            insert({hash, m_keys.back(), string, true});
            if (m_keys.size() * 2 > m_slots.size())
                grow();
        }
        return string;
    }

private:
    static constexpr size_t kCapacity = 4096;
    static constexpr size_t kFirstSlots = 64;

    // Looked up once per element, attribute and short text: an open table with a hash of whole
    // words, where a general map spent more on its hashing and its buckets than expat on the text.
    struct Slot
    {
        quint64 hash = 0;
        std::string_view key;
        QString string;
        bool used = false;
    };

    static quint64 hashOf(std::string_view bytes)
    {
        constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
        quint64 hash = bytes.size() * kMultiplier;
        size_t at = 0;
        for (; at + 8 <= bytes.size(); at += 8) {
            quint64 word;
            std::memcpy(&word, bytes.data() + at, 8);
            hash = (hash ^ word) * kMultiplier;
            hash ^= hash >> 29;
        }
        quint64 tail = 0;
        if (at < bytes.size())
            std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
        hash = (hash ^ tail) * kMultiplier;
        return hash ^ (hash >> 32);
    }

    void insert(Slot slot)
    {
        const size_t mask = m_slots.size() - 1;
        size_t at = size_t(slot.hash) & mask;
        while (m_slots[at].used)
            at = (at + 1) & mask;
        m_slots[at] = std::move(slot);
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        std::swap(old, m_slots);
        for (Slot &slot : old) {
            if (slot.used)
                insert(std::move(slot));
        }
    }

    std::deque<std::string> m_keys;  // stable storage for the views in m_slots
    std::vector<Slot> m_slots;       // a power of two of them, at most half used
};

// Entity expansion may make at most this much output per byte of input once it passes the
// threshold; a text that declares no entities stays at 1.
constexpr float kMaxAmplification = 20.0f;
constexpr unsigned long long kAmplificationThreshold = 1 << 20;

// A reading that builds a large tree fills fresh memory as fast as it reads: glibc grows a
// thread's heap a page at a time, and the first touch of each fresh 4 KiB page is a fault, which
// took a good part of an open's time. Ahead of such a reading the heap is taken in whole blocks,
// each made present in one call, and handed back: what the reading allocates next is carved from
// them. The last block of each step stays taken until the next step, so that the freed ones are
// not at the heap's end, which glibc would trim off again.
class MemoryAhead
{
public:
    MemoryAhead() = default;
    MemoryAhead(const MemoryAhead &) = delete;
    MemoryAhead &operator=(const MemoryAhead &) = delete;
    ~MemoryAhead() { std::free(m_fence); }

    // read: the bytes of text read so far.
    void keepAheadOf(qint64 read)
    {
        if (read < m_next || m_unavailable)
            return;
        m_next = read + kStep;
        prepare(size_t(kStep) * kHeapPerTextByte);
    }

private:
    // Texts under a step are read without it.
    static constexpr qint64 kStep = qint64(4) << 20;
    // Rows read take one and a half to two times their text in memory.
    static constexpr size_t kHeapPerTextByte = 2;
    // Under the least size that glibc gives a mapping of its own: the blocks come from the heap.
    static constexpr size_t kBlock = size_t(120) << 10;

    void prepare(size_t bytes)
    {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
        const size_t count = bytes / kBlock;
        std::vector<void *> blocks;
        blocks.reserve(count);
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        for (size_t i = 0; i < count; ++i) {
            void *block = std::malloc(kBlock);
            if (!block)
                break;
            blocks.push_back(block);
            const uintptr_t from = (uintptr_t(block) + page - 1) & ~(page - 1);
            const uintptr_t to = (uintptr_t(block) + kBlock) & ~(page - 1);
            if (to > from && madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE) != 0) {
                m_unavailable = true;  // a kernel without it: the pages come as they are touched
                break;
            }
        }
        if (blocks.empty())
            return;
        void *fence = blocks.back();
        blocks.pop_back();
        for (void *block : blocks)
            std::free(block);
        std::free(std::exchange(m_fence, fence));
#else
        Q_UNUSED(bytes);
        m_unavailable = true;
#endif
    }

    qint64 m_next = kStep;
    bool m_unavailable = false;
    void *m_fence = nullptr;
};

// Texts up to this many bytes are shared through the pool ("0" and "1", "2.0"), and runs of
// indentation up to the second length.
constexpr size_t kSharedTextLength = 16;
constexpr size_t kSharedIndentationLength = 512;
constexpr size_t kSharedAttributeLength = 64;

// The text of an element: short texts and the indentation between child elements repeat all over
// a file.
QString elementText(StringPool &pool, std::string_view text)
{
    const bool shared = text.size() <= kSharedTextLength
        || (text.size() <= kSharedIndentationLength && text.front() == '\n'
            && text.find_first_not_of("\n\t ") == std::string_view::npos);
    return shared ? pool.intern(text) : EZXML::textFromUtf8(text);
}

QString attributeText(StringPool &pool, std::string_view text)
{
    return text.size() <= kSharedAttributeLength ? pool.intern(text) : EZXML::textFromUtf8(text);
}

std::unique_ptr<EZElement> newElement(StringPool &names, EZXMLBuilder::Strings &texts, const XML_Char *name,
                                      const XML_Char **attributes)
{
    auto element = std::make_unique<EZElement>(names.intern(name));
    for (const XML_Char **attribute = attributes; *attribute; attribute += 2)
        element->addAttribute({names.intern(attribute[0]), texts.text(attribute[1])});
    return element;
}

// Where the elements inside a claimed element go: to the claim's reader, on the parse's thread or
// on a helper's.
class ClaimFeed
{
public:
    virtual ~ClaimFeed() = default;
    virtual void start(const XML_Char *name, const XML_Char **attributes) = 0;
    virtual void characters(std::string_view text) = 0;
    virtual void end() = 0;
    // The claimed element ends: what its reader makes of it.
    virtual std::unique_ptr<EZElement> finish() = 0;
    // Whether text at this point of the claim goes anywhere.
    virtual bool takesText() const { return true; }
};

// Feeds a claim's reader: the elements it takes go to it as they come, those it leaves to the
// builder are built here and handed over when they end. Its strings are the reader's.
class ReaderFeed final : public ClaimFeed, public EZXMLBuilder::Strings
{
public:
    void setReader(std::unique_ptr<EZXMLBuilder::SubtreeReader> reader) { m_reader = std::move(reader); }

    QString text(std::string_view utf8) override { return attributeText(m_texts, utf8); }

    bool ignoresTextOf(std::string_view name) const { return m_reader->ignoresTextOf(name); }

    void start(const XML_Char *name, const XML_Char **attributes) override
    {
        if (m_built.empty()) {
            if (m_reader->startElement(name, EZXMLBuilder::Attributes(attributes, *this)))
                return;
            m_element = newElement(m_names, *this, name, attributes);
            open(m_element.get());
            return;
        }
        std::unique_ptr<EZElement> element = newElement(m_names, *this, name, attributes);
        EZElement *parent = m_built.back();
        element->setParent(parent);
        open(element.get());
        parent->addChild(std::move(element));
    }

    void characters(std::string_view text) override
    {
        if (m_built.empty())
            m_reader->characters(text);
        else
            m_openTexts[m_built.size() - 1].append(text);
    }

    void end() override
    {
        if (m_built.empty()) {
            m_reader->endElement();
            return;
        }
        // The element gets its text in one piece when it ends.
        std::string &text = m_openTexts[m_built.size() - 1];
        if (!text.empty()) {
            m_built.back()->appendValue(elementText(m_texts, text));
            text.clear();
        }
        m_built.pop_back();
        if (m_built.empty())
            m_reader->element(std::move(m_element));
    }

    std::unique_ptr<EZElement> finish() override { return m_reader->finish(); }

private:
    void open(EZElement *element)
    {
        if (m_openTexts.size() == m_built.size())
            m_openTexts.emplace_back();
        m_built.push_back(element);
    }

    std::unique_ptr<EZXMLBuilder::SubtreeReader> m_reader;
    StringPool m_names;
    StringPool m_texts;
    std::unique_ptr<EZElement> m_element;  // an element built for the reader, until it ends
    std::vector<EZElement *> m_built;      // its open elements, outermost first
    std::vector<std::string> m_openTexts;  // with the character data of each
};

// A claim of a large text read on a thread of its own: expat goes on through the text on the
// parse's thread while a helper feeds the reader, so that the reading takes about the longer of
// the two instead of their sum. The elements go over as their bytes, a chunk at a time and a few
// chunks ahead at most; the helper takes fresh memory ahead of what it builds, as a reading on one
// thread does.
class AsideFeed final : public ClaimFeed
{
public:
    AsideFeed(std::unique_ptr<ReaderFeed> feed, XML_Parser parser)
        : m_feed(std::move(feed))
        , m_parser(parser)
        , m_helper([this] { run(); })
    {
    }
    ~AsideFeed() override { stop(Stop::Cancel); }

    void start(const XML_Char *name, const XML_Char **attributes) override
    {
        const std::string_view nameBytes(name);
        m_textIgnored.push_back(m_feed->ignoresTextOf(nameBytes));
        m_chunk.push_back(kStart);
        m_chunk.append(nameBytes.data(), nameBytes.size() + 1);
        for (const XML_Char **attribute = attributes; *attribute; attribute += 2) {
            appendString(attribute[0]);
            appendString(attribute[1]);
        }
        m_chunk.push_back('\0');  // no attribute has an empty name
        m_textLengthAt = std::string::npos;
        sendWhenFull();
    }

    void characters(std::string_view text) override
    {
        // expat's pieces of one text go over as one.
        if (m_textLengthAt == std::string::npos) {
            m_chunk.push_back(kText);
            m_textLengthAt = m_chunk.size();
            m_chunk.append(sizeof(size_t), '\0');
        }
        size_t length;
        std::memcpy(&length, m_chunk.data() + m_textLengthAt, sizeof length);
        length += text.size();
        std::memcpy(m_chunk.data() + m_textLengthAt, &length, sizeof length);
        m_chunk.append(text);
        sendWhenFull();
    }

    void end() override
    {
        m_textIgnored.pop_back();
        m_chunk.push_back(kEnd);
        m_textLengthAt = std::string::npos;
        sendWhenFull();
    }

    std::unique_ptr<EZElement> finish() override
    {
        stop(Stop::Drain);
        return m_feed->finish();
    }

    bool takesText() const override { return !m_textIgnored.back(); }

private:
    static constexpr char kStart = 'S';
    static constexpr char kText = 'T';
    static constexpr char kEnd = 'E';
    static constexpr size_t kChunkBytes = size_t(256) << 10;
    static constexpr size_t kChunksAhead = 8;

    struct Chunk
    {
        std::string bytes;
        qint64 textAt = 0;  // how far expat had read the text when it was sent
    };

    void appendString(const XML_Char *text) { m_chunk.append(text, std::strlen(text) + 1); }

    void sendWhenFull()
    {
        if (m_chunk.size() >= kChunkBytes)
            send();
    }

    void send()
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [this] { return m_queue.size() < kChunksAhead; });
        m_queue.push_back({std::move(m_chunk), qint64(XML_GetCurrentByteIndex(m_parser))});
        m_chunk = std::exchange(m_spare, {});
        m_chunk.clear();
        m_textLengthAt = std::string::npos;
        m_ready.notify_one();
    }

    enum class Stop { Drain, Cancel };
    void stop(Stop how)
    {
        if (!m_helper.joinable())
            return;
        if (how == Stop::Drain && !m_chunk.empty())
            send();
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
            m_cancelled = how == Stop::Cancel;
        }
        m_ready.notify_one();
        m_helper.join();
    }

    void run()
    {
        MemoryAhead memory;
        std::vector<const XML_Char *> attributes;
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_ending; });
                if (m_cancelled || m_queue.empty())
                    return;
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_space.notify_one();
            memory.keepAheadOf(chunk.textAt);
            replay(chunk.bytes, attributes);
            chunk.bytes.clear();
            const std::lock_guard lock(m_mutex);
            if (m_spare.capacity() < chunk.bytes.capacity())
                m_spare = std::move(chunk.bytes);
        }
    }

    void replay(const std::string &bytes, std::vector<const XML_Char *> &attributes)
    {
        const char *at = bytes.data();
        const char *const end = at + bytes.size();
        const auto next = [&at] {
            const char *text = at;
            at += std::strlen(at) + 1;
            return text;
        };
        while (at < end) {
            switch (*at++) {
            case kStart: {
                const char *name = next();
                attributes.clear();
                while (*at) {
                    attributes.push_back(next());
                    attributes.push_back(next());
                }
                ++at;
                attributes.push_back(nullptr);
                m_feed->start(name, attributes.data());
                break;
            }
            case kText: {
                size_t length;
                std::memcpy(&length, at, sizeof length);
                at += sizeof length;
                m_feed->characters(std::string_view(at, length));
                at += length;
                break;
            }
            case kEnd:
                m_feed->end();
                break;
            }
        }
    }

    const std::unique_ptr<ReaderFeed> m_feed;
    const XML_Parser m_parser;
    // The parse's side.
    std::string m_chunk;
    size_t m_textLengthAt = std::string::npos;  // where the last event's length stands, when it is a text
    // For each open element, the claimed one first: whether its own text is dropped (expat is then
    // given no handler for it, see takesText()).
    std::vector<bool> m_textIgnored = {false};
    // Between the two.
    std::mutex m_mutex;
    std::condition_variable m_ready;  // a chunk came, or the end
    std::condition_variable m_space;  // a chunk was taken
    std::deque<Chunk> m_queue;
    std::string m_spare;  // a taken chunk's buffer, for the next
    bool m_ending = false;
    bool m_cancelled = false;
    std::thread m_helper;  // last: it starts once the rest is made
};

}  // namespace

QString EZXMLBuilder::Attributes::value(std::string_view name) const
{
    for (const char *const *pair = m_pairs; pair && *pair; pair += 2) {
        if (name == pair[0])
            return m_strings.text(pair[1]);
    }
    return {};
}

std::optional<std::string_view> EZXMLBuilder::Attributes::utf8Value(std::string_view name) const
{
    for (const char *const *pair = m_pairs; pair && *pair; pair += 2) {
        if (name == pair[0])
            return std::string_view(pair[1]);
    }
    return std::nullopt;
}

QList<EZAttribute> EZXMLBuilder::Attributes::all() const
{
    QList<EZAttribute> attributes;
    for (const char *const *pair = m_pairs; pair && *pair; pair += 2)
        attributes.append({m_strings.text(pair[0]), m_strings.text(pair[1])});
    return attributes;
}

struct EZXMLBuilder::Parse : EZXMLBuilder::Strings
{
    // What became of each open element.
    enum class Mode : quint8 {
        Built,           // an element of the tree
        Skipped,         // inside a root child that the filter leaves out
        Claimed,         // the element a reader claimed
        InClaim,         // an element inside it, which goes to the claim's feed
    };

    XML_Parser parser = nullptr;
    std::unique_ptr<EZElement> rootElement;
    const RootChildFilter *keepRootChild = nullptr;  // Not owned; null keeps everything.
    const Claim *claim = nullptr;                    // Not owned; null claims nothing.
    const Options *options = nullptr;                // Not owned; null for our own files.
    std::vector<Mode> modes;                         // one per open element
    // The open elements that are built, outermost first, with the character data of each. expat
    // hands text over in pieces (per line, per entity, around child elements); the element gets
    // it in one piece when it ends, and the buffers keep their capacity from one element to the
    // next.
    std::vector<EZElement *> built;
    std::vector<std::string> openTexts;
    // With mixed content kept: where the text of each built element not yet given as a run starts.
    std::vector<size_t> runStarts;
    std::unique_ptr<ClaimFeed> claimFeed;       // of the claim under way
    EZElement *claimParent = nullptr;           // Not owned: where the claimed element goes
    std::unique_ptr<ReaderFeed> spareFeed;      // for the next claim asked for
    bool claimsAside = false;                   // claims are read on a helper thread
    std::vector<ElementRange> rootChildRanges;
    int entityDeclarations = 0;
    QString limitError;
    QString readError;
    bool stopped = false;  // by the caller, before the end: no error of the text
    // A root child read past (FileReading::skippedRootChild): Find stops expat at its start tag,
    // whose range goes into skippedTag; Known has the bytes fed without it, from skipFrom on the
    // bytes fed stand skipLength further on in the file. A parse that goes on after the child
    // (the tail) counts its bytes from phaseOffset, and its first element stands for the root.
    enum class Skip : quint8 { None, Find, Known };
    Skip skip = Skip::None;
    QByteArray skippedName;
    std::optional<std::pair<qint64, qint64>> skippedTag;
    qint64 skipFrom = -1;
    qint64 skipLength = 0;
    qint64 phaseOffset = 0;
    bool syntheticRootPending = false;
    bool sawDoctype = false;
    bool isSetUp = false;
    bool handlesText = true;  // expat has the handler of character data
    StringPool names;
    StringPool texts;

    Parse(const char *encoding, const RootChildFilter *keepRootChild, const Claim *claim,
          const Options *options = nullptr)
        : parser(XML_ParserCreate(encoding))
        , keepRootChild(keepRootChild)
        , claim(claim)
        , options(options)
    {
    }
    ~Parse() override { XML_ParserFree(parser); }

    // Where a byte that expat counts stands in the file.
    qint64 position(XML_Index index) const
    {
        qint64 at = index;
        if (skipFrom >= 0 && at >= skipFrom)
            at += skipLength;
        return at + phaseOffset;
    }

    // A new parser for the rest of a text whose start this one has read, its elements still open:
    // it is fed an opening tag of the root first, which stands for the root open here.
    bool continueWithRest(const QByteArray &rootName, qint64 restAt)
    {
        XML_ParserFree(parser);
        parser = XML_ParserCreate("UTF-8");
        if (!parser)
            return false;
        isSetUp = false;
        setUp();
        const QByteArray opening = '<' + rootName + '>';
        phaseOffset = restAt - opening.size();
        syntheticRootPending = true;
        return XML_Parse(parser, opening.constData(), int(opening.size()), XML_FALSE) == XML_STATUS_OK;
    }

    QString text(std::string_view utf8) override { return attributeText(texts, utf8); }

    bool keepsMixedContent() const { return options && options->keepMixedContent; }

    // The text of the element at `level` since its last run, as a run before its next child.
    void giveTextRun(EZElement *element, size_t level)
    {
        const std::string &text = openTexts[level];
        size_t &start = runStarts[level];
        if (text.size() > start)
            element->addTextRun(element->childCount(),
                                EZXML::textFromUtf8(std::string_view(text).substr(start)));
        start = text.size();
    }

    void giveText(EZElement *element, std::string &text)
    {
        if (text.empty())
            return;
        element->appendValue(elementText(texts, text));
        text.clear();
    }

    bool keeps(const XML_Char *rootChildName)
    {
        return !keepRootChild || (*keepRootChild)(names.intern(rootChildName));
    }

    // After a parse that broke off: the elements still open keep the text gathered so far.
    void giveOpenTexts()
    {
        for (size_t level = 0; level < built.size(); ++level) {
            if (keepsMixedContent())
                giveTextRun(built[level], level);
            giveText(built[level], openTexts[level]);
        }
    }

    // expat is given no handler for text where the claim under way has no use for it: the
    // indentation between rows is most of the text of an outline, in pieces.
    void followClaimsText()
    {
        const bool taken = !claimFeed || claimFeed->takesText();
        if (taken != handlesText) {
            handlesText = taken;
            XML_SetCharacterDataHandler(parser, taken ? &Parse::characterData : nullptr);
        }
    }

    void stop(const QString &reason)
    {
        limitError = reason;
        XML_StopParser(parser, XML_FALSE);
    }

    // A new element with the tag's name and attributes, open for its contents.
    std::unique_ptr<EZElement> openElement(const XML_Char *name, const XML_Char **attributes)
    {
        std::unique_ptr<EZElement> element = newElement(names, *this, name, attributes);
        if (built.size() == openTexts.size()) {
            openTexts.emplace_back();
            runStarts.emplace_back();
        }
        runStarts[built.size()] = 0;
        built.push_back(element.get());
        return element;
    }

    void closeElement()
    {
        if (keepsMixedContent())
            giveTextRun(built.back(), built.size() - 1);
        giveText(built.back(), openTexts[built.size() - 1]);
        built.pop_back();
    }

    // Whether a reader claims the element, which then goes to its feed.
    bool startClaim(const XML_Char *name, const XML_Char **attributes)
    {
        if (!spareFeed)
            spareFeed = std::make_unique<ReaderFeed>();
        std::unique_ptr<SubtreeReader> reader =
            (*claim)(names.intern(name), Attributes(attributes, *spareFeed), *spareFeed);
        if (!reader)
            return false;
        std::unique_ptr<ReaderFeed> feed = std::move(spareFeed);
        feed->setReader(std::move(reader));
        if (claimsAside)
            claimFeed = std::make_unique<AsideFeed>(std::move(feed), parser);
        else
            claimFeed = std::move(feed);
        claimParent = built.back();
        modes.push_back(Mode::Claimed);
        return true;
    }

    static void XMLCALL startElement(void *userData, const XML_Char *name, const XML_Char **attributes)
    {
        auto &self = *static_cast<Parse *>(userData);
        if (self.modes.size() >= size_t(kMaxDepth)) {
            self.stop(QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth));
            return;
        }
        if (self.rootElement && self.modes.empty())
            return;  // a second root: expat reports it, nothing to keep
        if (self.syntheticRootPending) {
            self.syntheticRootPending = false;  // the root, open already
            return;
        }
        const size_t depth = self.modes.size();
        if (depth == 1 && self.skip == Skip::Find && self.skippedName == name) {
            const qint64 begin = self.position(XML_GetCurrentByteIndex(self.parser));
            self.skippedTag = {begin, begin + XML_GetCurrentByteCount(self.parser)};
            XML_StopParser(self.parser, XML_FALSE);
            return;
        }
        if (depth == 1)
            self.rootChildRanges.push_back(
                {self.names.intern(name), self.position(XML_GetCurrentByteIndex(self.parser)), 0});
        const Mode parent = depth == 0 ? Mode::Built : self.modes.back();
        switch (parent) {
        case Mode::Skipped:
            self.modes.push_back(Mode::Skipped);
            return;
        case Mode::Claimed:
        case Mode::InClaim:
            self.claimFeed->start(name, attributes);
            self.modes.push_back(Mode::InClaim);
            self.followClaimsText();
            return;
        case Mode::Built:
            break;
        }
        // Only root children are skipped.
        if (depth == 1 && !self.keeps(name)) {
            self.modes.push_back(Mode::Skipped);
            return;
        }
        if (depth >= 1 && self.keepsMixedContent())
            self.giveTextRun(self.built.back(), self.built.size() - 1);
        if (depth >= 1 && self.claim && self.startClaim(name, attributes))
            return;
        std::unique_ptr<EZElement> element = self.openElement(name, attributes);
        if (!self.rootElement) {
            self.rootElement = std::move(element);
        } else {
            EZElement *open = self.built[self.built.size() - 2];
            element->setParent(open);
            open->addChild(std::move(element));
        }
        self.modes.push_back(Mode::Built);
    }

    static void XMLCALL endElement(void *userData, const XML_Char *)
    {
        auto &self = *static_cast<Parse *>(userData);
        // The end of a child stopped at as it started (one that closes itself ends at once).
        if (self.modes.empty() || (self.skip == Skip::Find && self.skippedTag))
            return;
        const Mode mode = self.modes.back();
        self.modes.pop_back();
        if (self.modes.size() == 1) {
            self.rootChildRanges.back().end =
                self.position(XML_GetCurrentByteIndex(self.parser) + XML_GetCurrentByteCount(self.parser));
        }
        switch (mode) {
        case Mode::Skipped:
            break;
        case Mode::Built:
            self.closeElement();
            break;
        case Mode::InClaim:
            self.claimFeed->end();
            self.followClaimsText();
            break;
        case Mode::Claimed:
            if (std::unique_ptr<EZElement> element = std::exchange(self.claimFeed, nullptr)->finish()) {
                element->setParent(self.claimParent);
                self.claimParent->addChild(std::move(element));
            }
            self.followClaimsText();
            break;
        }
    }

    static void XMLCALL characterData(void *userData, const XML_Char *text, int length)
    {
        auto &self = *static_cast<Parse *>(userData);
        if (self.modes.empty())
            return;  // text outside every element is dropped
        switch (self.modes.back()) {
        case Mode::Built:
            self.openTexts[self.built.size() - 1].append(text, size_t(length));
            break;
        case Mode::Claimed:
        case Mode::InClaim:
            self.claimFeed->characters(std::string_view(text, size_t(length)));
            break;
        case Mode::Skipped:
            break;
        }
    }

    static void XMLCALL skippedEntity(void *userData, const XML_Char *name, int isParameterEntity)
    {
        auto &self = *static_cast<Parse *>(userData);
        if (isParameterEntity || self.modes.empty() || self.modes.back() == Mode::Skipped)
            return;
        const QString text = self.options->undeclaredEntity(QString::fromUtf8(name));
        if (text.isEmpty())
            return;
        const QByteArray utf8 = text.toUtf8();
        const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
        // Where the character data of the innermost open element goes.
        if (self.modes.back() == Mode::Built)
            self.openTexts[self.built.size() - 1].append(bytes);
        else
            self.claimFeed->characters(bytes);
    }

    static void XMLCALL entityDeclaration(void *userData, const XML_Char *, int, const XML_Char *, int,
                                          const XML_Char *, const XML_Char *, const XML_Char *,
                                          const XML_Char *)
    {
        auto &self = *static_cast<Parse *>(userData);
        if (++self.entityDeclarations > kMaxEntityDeclarations)
            self.stop(QStringLiteral("more than %1 entity declarations").arg(kMaxEntityDeclarations));
    }

    // Nothing outside the text itself is ever read: no file, no URL.
    static int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char *, const XML_Char *, const XML_Char *,
                                            const XML_Char *)
    {
        return XML_STATUS_ERROR;
    }

    static void XMLCALL startDoctype(void *userData, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        static_cast<Parse *>(userData)->sawDoctype = true;
    }

    void setUp()
    {
        if (std::exchange(isSetUp, true))
            return;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Parse::startElement, &Parse::endElement);
        XML_SetStartDoctypeDeclHandler(parser, &Parse::startDoctype);
        XML_SetCharacterDataHandler(parser, &Parse::characterData);
        handlesText = true;
        XML_SetEntityDeclHandler(parser, &Parse::entityDeclaration);
        XML_SetExternalEntityRefHandler(parser, &Parse::refuseExternalEntity);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kMaxAmplification);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kAmplificationThreshold);
        if (options && options->undeclaredEntity) {
            // As if the text named an external DTD: its entities are then skipped, not errors.
            XML_UseForeignDTD(parser, XML_TRUE);
            XML_SetSkippedEntityHandler(parser, &Parse::skippedEntity);
        }
        // No default handler is set: with one, expat would pass internal entity references
        // through unexpanded instead of expanding them under the amplification limit above.
    }
};

EZXMLBuilder::EZXMLBuilder() = default;
EZXMLBuilder::~EZXMLBuilder() = default;

bool EZXMLBuilder::parse(QByteArrayView data, const char *encoding, const RootChildFilter &keepRootChild,
                         const Claim &claim)
{
    Parse parse(encoding, keepRootChild ? &keepRootChild : nullptr, claim ? &claim : nullptr);
    return run(parse, data);
}

bool EZXMLBuilder::parse(QByteArrayView data, const char *encoding, const Options &options)
{
    Parse parse(encoding, nullptr, nullptr, &options);
    return run(parse, data);
}

bool EZXMLBuilder::run(Parse &parse, QByteArrayView data)
{
    if (!parse.parser)
        return finishParse(parse, false);
    parse.setUp();
    // XML_Parse takes an int length: feed very large texts in slices.
    constexpr qsizetype kSlice = qsizetype(1) << 30;
    bool ok = true;
    qsizetype offset = 0;
    do {
        const qsizetype length = std::min(kSlice, data.size() - offset);
        const bool isFinal = offset + length == data.size();
        ok = XML_Parse(parse.parser, data.data() + offset, int(length), isFinal) == XML_STATUS_OK;
        offset += length;
    } while (ok && offset < data.size());
    return finishParse(parse, ok);
}

bool EZXMLBuilder::parseFile(int fd, const char *encoding, const RootChildFilter &keepRootChild, const Claim &claim)
{
    Parse parse(encoding, keepRootChild ? &keepRootChild : nullptr, claim ? &claim : nullptr);
    return runFile(parse, [fd](void *buffer, qint64 size) -> qint64 {
        ssize_t length = -1;
        do {
            length = ::read(fd, buffer, size_t(size));
        } while (length < 0 && errno == EINTR);
        return length;
    });
}

namespace {

ssize_t readAt(int fd, void *buffer, qint64 size, qint64 offset)
{
    ssize_t got = -1;
    do {
        got = ::pread(fd, buffer, size_t(size), off_t(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

QByteArray bytesAt(int fd, qint64 offset, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    return size > 0 && offset >= 0 && readAt(fd, bytes.data(), size, offset) == size ? bytes : QByteArray();
}

bool isTagNameEnd(char c)
{
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the range [begin, end) of the file holds one element of that name, by its first and its
// last bytes: "<name" and "</name>", or a start tag that ends with "/>".
bool rangeHoldsElement(int fd, qint64 begin, qint64 end, const QByteArray &name)
{
    const QByteArray opening = bytesAt(fd, begin, name.size() + 2);
    if (end - begin < opening.size() || opening.size() != name.size() + 2 || opening.front() != '<'
        || !opening.sliced(1).startsWith(name) || !isTagNameEnd(opening.back()))
        return false;
    const QByteArray closing = "</" + name + '>';
    return bytesAt(fd, end - closing.size(), closing.size()) == closing || bytesAt(fd, end - 2, 2) == "/>";
}

// A file read forward through a window of about a megabyte.
class FileWindow
{
public:
    explicit FileWindow(int fd) : m_fd(fd) {}

    // Whether the bytes [position, position + count) are in the window (read when they are not);
    // false when the file ends before.
    bool holds(qint64 position, qint64 count)
    {
        if (position >= m_at && position + count <= end())
            return true;
        constexpr qint64 kChunk = qint64(1) << 20;
        m_bytes.resize(std::max(kChunk, count));
        const ssize_t got = readAt(m_fd, m_bytes.data(), m_bytes.size(), position);
        m_bytes.resize(std::max<ssize_t>(got, 0));
        m_at = position;
        return m_bytes.size() >= count;
    }
    qint64 end() const { return m_at + m_bytes.size(); }
    const char *data(qint64 position) const { return m_bytes.constData() + (position - m_at); }
    char at(qint64 position) const { return *data(position); }
    bool startsWith(qint64 position, const QByteArray &bytes) const
    {
        return std::memcmp(data(position), bytes.constData(), size_t(bytes.size())) == 0;
    }

private:
    int m_fd;
    QByteArray m_bytes;
    qint64 m_at = 0;
};

bool isXMLSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the element whose start tag ends at `from` ends (past the ">" of its end tag), found by a
// look at each "<" from there on: elements of the same name are counted in and out, every other
// tag is passed by. -1 when the file ends first, or a comment, CDATA or a processing instruction
// comes on the way, whose contents could hold anything.
qint64 findElementEnd(int fd, qint64 from, const QByteArray &name)
{
    FileWindow file(fd);
    const qint64 tagLength = name.size() + 3;  // "</" name ">", or "<" name and the byte after
    int depth = 1;
    for (qint64 at = from;;) {
        if (!file.holds(at, 1))
            return -1;
        const void *found = std::memchr(file.data(at), '<', size_t(file.end() - at));
        if (!found) {
            at = file.end();
            continue;
        }
        at += static_cast<const char *>(found) - file.data(at);
        if (!file.holds(at, tagLength))
            return -1;  // the file ends before the end tag could
        const char second = file.at(at + 1);
        if (second == '!' || second == '?')
            return -1;
        if (second == '/') {
            if (file.startsWith(at + 2, name)) {
                qint64 after = at + 2 + name.size();
                while (file.holds(after, 1) && isXMLSpace(file.at(after)))
                    ++after;
                if (file.holds(after, 1) && file.at(after) == '>' && --depth == 0)
                    return after + 1;
            }
            at += 2;
        } else if (file.startsWith(at + 1, name) && isTagNameEnd(file.at(at + 1 + name.size()))) {
            // Another start tag of the name: to the ">" that ends it, past quoted values.
            qint64 after = at + 1 + name.size();
            char previous = 0;
            char quote = 0;
            for (;; ++after) {
                if (!file.holds(after, 1))
                    return -1;
                const char c = file.at(after);
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
                previous = c;
            }
            if (previous != '/')
                ++depth;
            at = after + 1;
        } else {
            ++at;
        }
    }
}

// The file as a parse reads it, forward from `at`: the reading hears how many bytes have been read
// (with those counted as read without reading them), and stops the parse when it asks to.
struct FileFeed
{
    int fd;
    const EZXMLBuilder::FileReading &reading;
    bool &stopped;
    qint64 at = 0;
    qint64 counted = 0;

    qint64 operator()(void *buffer, qint64 size)
    {
        if (reading.shouldStop && reading.shouldStop()) {
            stopped = true;
            errno = ECANCELED;
            return -1;
        }
        const ssize_t got = readAt(fd, buffer, size, at);
        if (got > 0) {
            at += got;
            counted += got;
            if (reading.progress)
                reading.progress(counted);
        }
        return got;
    }
};

}  // namespace

bool EZXMLBuilder::parseFile(int fd, const char *encoding, const RootChildFilter &keepRootChild, const Claim &claim,
                             const FileReading &reading)
{
    m_skipped = false;
    const bool utf8 = encoding && std::strcmp(encoding, "UTF-8") == 0;
    if (utf8 && !reading.skippedRootChild.isEmpty()) {
        if (const std::optional<bool> parsed = parseFileSkipping(fd, keepRootChild, claim, reading))
            return *parsed;
    }
    Parse parse(encoding, keepRootChild ? &keepRootChild : nullptr, claim ? &claim : nullptr);
    parse.claimsAside = reading.claimsAside;
    FileFeed file{fd, reading, parse.stopped};
    return runFile(parse, [&file](void *buffer, qint64 size) { return file(buffer, size); });
}

std::optional<bool> EZXMLBuilder::parseFileSkipping(int fd, const RootChildFilter &keepRootChild, const Claim &claim,
                                                    const FileReading &reading)
{
    Parse parse("UTF-8", keepRootChild ? &keepRootChild : nullptr, claim ? &claim : nullptr);
    parse.claimsAside = reading.claimsAside;
    parse.skippedName = reading.skippedRootChild.toUtf8();
    std::optional<std::pair<qint64, qint64>> known = reading.skippedRange;
    if (known && !rangeHoldsElement(fd, known->first, known->second, parse.skippedName))
        known.reset();
    if (known) {
        parse.skip = Parse::Skip::Known;
        parse.skipFrom = known->first;
        parse.skipLength = known->second - known->first;
    } else {
        parse.skip = Parse::Skip::Find;
    }
    const auto noteSkipped = [this, &reading](qint64 begin, qint64 end) {
        m_rootChildRanges.push_back({reading.skippedRootChild, begin, end});
        std::sort(m_rootChildRanges.begin(), m_rootChildRanges.end(),
                  [](const ElementRange &a, const ElementRange &b) { return a.begin < b.begin; });
        m_skipped = true;
    };
    // The bytes of the file as expat is fed them: without the known range.
    FileFeed file{fd, reading, parse.stopped};
    bool crossedAtRootLevel = true;
    const auto read = [&](void *buffer, qint64 size) -> qint64 {
        if (known && file.at == known->first) {
            // Everything before the child has been parsed: only the root may be open.
            crossedAtRootLevel = parse.modes.size() == 1;
            if (!crossedAtRootLevel) {
                errno = EINVAL;
                return -1;
            }
            file.at = known->second;
        }
        if (known && file.at < known->first)
            size = std::min(size, known->first - file.at);
        return file(buffer, size);
    };
    bool wasEmpty = false;
    bool ok = feed(parse, read, true, &wasEmpty);
    if (wasEmpty)
        return finishParse(parse, true);
    if (!crossedAtRootLevel)
        return std::nullopt;
    if (known) {
        ok = finishParse(parse, ok);
        if (!ok && !parse.stopped)
            return std::nullopt;  // the range was not what the caller took it for
        noteSkipped(known->first, known->second);
        return ok;
    }
    if (!parse.skippedTag)
        return finishParse(parse, ok);  // no such child: the text was read whole
    // Stopped at the child's start tag. Its end is found without expat, and the rest of the text
    // after it read on as the rest of the root's contents.
    const auto [begin, tagEnd] = *parse.skippedTag;
    const qint64 end = bytesAt(fd, tagEnd - 2, 2) == "/>" ? tagEnd : findElementEnd(fd, tagEnd, parse.skippedName);
    if (parse.sawDoctype || end < 0 || !parse.rootElement)
        return std::nullopt;
    parse.skip = Parse::Skip::None;
    if (!parse.continueWithRest(parse.rootElement->name().toUtf8(), end))
        return finishParse(parse, false);
    // Its bytes count as read.
    file.counted += end - begin;
    file.at = end;
    ok = finishParse(parse, feed(parse, read, false));
    noteSkipped(begin, end);
    return ok;
}

bool EZXMLBuilder::parseFileRange(int fd, qint64 offset, qint64 length, const char *encoding, const Claim &claim,
                                  const std::function<bool()> &shouldStop)
{
    m_paused.reset();
    switch (parseFileRangeResumably(fd, offset, length, encoding, claim, shouldStop)) {
    case RangeParse::Done:
        return true;
    case RangeParse::Failed:
        return false;
    case RangeParse::Paused:
        break;
    }
    const std::unique_ptr<Parse> stopped = std::move(m_paused);
    stopped->stopped = true;
    return finishParse(*stopped, false);
}

EZXMLBuilder::RangeParse EZXMLBuilder::parseFileRangeResumably(int fd, qint64 offset, qint64 length,
                                                               const char *encoding, const Claim &claim,
                                                               const std::function<bool()> &shouldStop)
{
    const bool resuming = m_paused != nullptr;
    if (!resuming) {
        m_pausedClaim = claim;
        m_paused = std::make_unique<Parse>(encoding, nullptr, m_pausedClaim ? &m_pausedClaim : nullptr);
        m_pausedDone = 0;
    }
    Parse &parse = *m_paused;
    bool wasEmpty = false;
    const bool ok = feed(parse, [&](void *buffer, qint64 size) -> qint64 {
        if (shouldStop && shouldStop()) {
            parse.stopped = true;
            errno = ECANCELED;
            return -1;
        }
        ssize_t got = 0;
        if (m_pausedDone < length) {
            do {
                got = ::pread(fd, buffer, size_t(std::min(size, length - m_pausedDone)), off_t(offset + m_pausedDone));
            } while (got < 0 && errno == EINTR);
        }
        if (got > 0)
            m_pausedDone += got;
        return got;
    }, !resuming, &wasEmpty);
    if (!ok && parse.stopped) {
        // Between two slices expat holds nothing of the text it has not parsed: the next call
        // feeds it the next slice.
        parse.stopped = false;
        return RangeParse::Paused;
    }
    const std::unique_ptr<Parse> finished = std::move(m_paused);
    return finishParse(*finished, ok || wasEmpty) ? RangeParse::Done : RangeParse::Failed;
}

bool EZXMLBuilder::runFile(Parse &parse, const Read &read)
{
    bool wasEmpty = false;
    const bool ok = feed(parse, read, true, &wasEmpty);
    return finishParse(parse, ok || wasEmpty);
}

bool EZXMLBuilder::feed(Parse &parse, const Read &read, bool emptyIsNoText, bool *wasEmpty)
{
    if (!parse.parser)
        return false;
    parse.setUp();
    constexpr int kSlice = 1 << 16;
    MemoryAhead memory;
    for (qint64 total = 0;;) {
        if (!parse.claimsAside)  // the helper takes the memory for what it builds
            memory.keepAheadOf(total);
        void *buffer = XML_GetBuffer(parse.parser, kSlice);
        if (!buffer)
            return false;
        const qint64 length = read(buffer, kSlice);
        if (length < 0) {
            if (!parse.stopped)
                parse.readError =
                    QStringLiteral("the file cannot be read (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        if (length == 0 && total == 0 && emptyIsNoText) {
            if (wasEmpty)
                *wasEmpty = true;
            return false;  // an empty file holds nothing, not a damaged text
        }
        total += length;
        if (XML_ParseBuffer(parse.parser, int(length), length == 0) != XML_STATUS_OK)
            return false;
        if (length == 0)
            return true;
    }
}

bool EZXMLBuilder::finishParse(Parse &parse, bool ok)
{
    if (!parse.parser) {
        m_errorString = QStringLiteral("out of memory");
        KSLog::log(QStringLiteral("ERROR::Unable to read XML: %1").arg(m_errorString));
        return false;
    }
    parse.giveOpenTexts();
    parse.claimFeed.reset();
    m_rootElement = std::move(parse.rootElement);
    m_rootChildRanges = std::move(parse.rootChildRanges);
    // A child the text broke off in has no end.
    if (!m_rootChildRanges.empty() && m_rootChildRanges.back().end == 0)
        m_rootChildRanges.pop_back();
    if (ok) {
        m_errorString.clear();
        m_stoppedAtLimit = false;
        return true;
    }
    if (parse.stopped) {
        m_errorString = QStringLiteral("stopped before the end");
        m_stoppedAtLimit = false;
        return false;
    }
    const XML_Parser parser = parse.parser;
    const XML_Error code = XML_GetErrorCode(parser);
    m_stoppedAtLimit = !parse.limitError.isEmpty() || code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH;
    const QString reason = !parse.readError.isEmpty()    ? parse.readError
                           : !parse.limitError.isEmpty() ? parse.limitError
                                                         : QString::fromUtf8(XML_ErrorString(code));
    m_errorString = QStringLiteral("%1 at line %2, column %3")
                        .arg(reason)
                        .arg(XML_GetCurrentLineNumber(parser))
                        .arg(XML_GetCurrentColumnNumber(parser) + 1);
    KSLog::log(QStringLiteral("ERROR::Unable to read XML: %1").arg(m_errorString));
    return false;
}

std::unique_ptr<EZElement> EZXMLBuilder::takeRootElement()
{
    return std::move(m_rootElement);
}
