#include "EZXMLBuilder.h"

#include "foundation/system/KSLog.h"

// The distribution's expat is built with DTD support; this makes its guards against entity
// expansion visible (they are declared only under XML_DTD).
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// One QString per distinct short text. Element names, attribute names and class names repeat on
// every row of a document; sharing them spares an allocation and a UTF-8 decoding each time.
class StringPool
{
public:
    QString intern(std::string_view bytes)
    {
        if (const auto found = m_strings.find(bytes); found != m_strings.end())
            return found->second;
        QString string = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        if (m_strings.size() < kCapacity) {  // a hostile text must not grow it without end
            m_keys.emplace_back(bytes);
            m_strings.emplace(m_keys.back(), string);
        }
        return string;
    }

private:
    static constexpr size_t kCapacity = 4096;

    std::deque<std::string> m_keys;  // stable storage for the views in m_strings
    std::unordered_map<std::string_view, QString> m_strings;
};

// Texts up to this many bytes are shared through the pool ("0" and "1", "2.0"), and runs of
// indentation up to the second length.
constexpr size_t kSharedTextLength = 16;
constexpr size_t kSharedIndentationLength = 512;
constexpr size_t kSharedAttributeLength = 64;

// Entity expansion may make at most this much output per byte of input once it passes the
// threshold; a text that declares no entities stays at 1.
constexpr float kMaxAmplification = 20.0f;
constexpr unsigned long long kAmplificationThreshold = 1 << 20;

}  // namespace

struct EZXMLBuilder::Parse
{
    XML_Parser parser = nullptr;
    std::unique_ptr<EZElement> rootElement;
    EZElement *openElement = nullptr;  // Not owned: the element whose content is being read.
    const RootChildFilter *keepRootChild = nullptr;  // Not owned; null keeps everything.
    const Options *options = nullptr;                // Not owned; null for our own files.
    int depth = 0;    // elements open, built or not
    int skipped = 0;  // of those, the ones inside a root child that is not built
    int entityDeclarations = 0;
    // Character data of each open element, outermost first. expat hands it over in pieces (per
    // line, per entity, around child elements); the element gets it in one piece when it ends,
    // and the buffers keep their capacity from one element to the next.
    std::vector<std::string> openTexts;
    // With mixed content kept: where the text of each open element not yet given as a run starts.
    std::vector<size_t> runStarts;
    QString limitError;
    StringPool names;
    StringPool texts;

    Parse(const char *encoding, const RootChildFilter *keepRootChild, const Options *options = nullptr)
        : parser(XML_ParserCreate(encoding))
        , keepRootChild(keepRootChild)
        , options(options)
    {
    }
    ~Parse() { XML_ParserFree(parser); }

    bool keepsMixedContent() const { return options && options->keepMixedContent; }

    // The text of the element at `level` since its last run, as a run before its next child.
    void giveTextRun(EZElement *element, size_t level)
    {
        const std::string &text = openTexts[level];
        size_t &start = runStarts[level];
        if (text.size() > start)
            element->addTextRun(element->childCount(),
                                QString::fromUtf8(text.data() + start, qsizetype(text.size() - start)));
        start = text.size();
    }

    void giveText(EZElement *element, std::string &text)
    {
        if (text.empty())
            return;
        element->appendValue(isShared(text) ? texts.intern(text)
                                            : QString::fromUtf8(text.data(), qsizetype(text.size())));
        text.clear();
    }

    // Short texts and the indentation between child elements repeat all over a file.
    static bool isShared(std::string_view text)
    {
        if (text.size() <= kSharedTextLength)
            return true;
        return text.size() <= kSharedIndentationLength && text.front() == '\n'
            && text.find_first_not_of("\n\t ") == std::string_view::npos;
    }

    bool keeps(const XML_Char *rootChildName)
    {
        return !keepRootChild || (*keepRootChild)(names.intern(rootChildName));
    }

    // After a parse that broke off: the elements still open keep the text gathered so far.
    void giveOpenTexts()
    {
        EZElement *element = openElement;
        for (int level = depth - skipped - 1; element && level >= 0; --level, element = element->parent()) {
            if (keepsMixedContent())
                giveTextRun(element, size_t(level));
            giveText(element, openTexts[size_t(level)]);
        }
    }

    void stop(const QString &reason)
    {
        limitError = reason;
        XML_StopParser(parser, XML_FALSE);
    }

    static void XMLCALL startElement(void *userData, const XML_Char *name, const XML_Char **attributes)
    {
        auto &self = *static_cast<Parse *>(userData);
        if (self.depth >= kMaxDepth) {
            self.stop(QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth));
            return;
        }
        if (self.rootElement && !self.openElement)
            return;  // a second root: expat reports it, nothing to keep
        // Only root children are skipped, so while nothing is skipped `depth` counts built
        // elements alone.
        if (self.skipped > 0 || (self.depth == 1 && !self.keeps(name))) {
            ++self.depth;
            ++self.skipped;
            return;
        }
        if (size_t(self.depth) == self.openTexts.size()) {
            self.openTexts.emplace_back();
            self.runStarts.emplace_back();
        }
        if (self.keepsMixedContent()) {
            if (self.openElement)
                self.giveTextRun(self.openElement, size_t(self.depth - 1));
            self.runStarts[size_t(self.depth)] = 0;
        }
        ++self.depth;
        auto element = std::make_unique<EZElement>(self.names.intern(name));
        for (const XML_Char **attribute = attributes; *attribute; attribute += 2) {
            const std::string_view value(attribute[1]);
            element->addAttribute({self.names.intern(attribute[0]),
                                   value.size() <= kSharedAttributeLength
                                       ? self.texts.intern(value)
                                       : QString::fromUtf8(value.data(), qsizetype(value.size()))});
        }
        EZElement *started = element.get();
        if (!self.rootElement) {
            self.rootElement = std::move(element);
        } else {
            started->setParent(self.openElement);
            self.openElement->addChild(std::move(element));
        }
        self.openElement = started;
    }

    static void XMLCALL endElement(void *userData, const XML_Char *)
    {
        auto &self = *static_cast<Parse *>(userData);
        if (self.skipped > 0) {
            --self.skipped;
            --self.depth;
        } else if (self.openElement) {
            --self.depth;
            if (self.keepsMixedContent())
                self.giveTextRun(self.openElement, size_t(self.depth));
            self.giveText(self.openElement, self.openTexts[size_t(self.depth)]);
            self.openElement = self.openElement->parent();
        }
    }

    static void XMLCALL characterData(void *userData, const XML_Char *text, int length)
    {
        auto &self = *static_cast<Parse *>(userData);
        if (self.depth > 0 && self.skipped == 0)  // text outside every element or skipped is dropped
            self.openTexts[size_t(self.depth - 1)].append(text, size_t(length));
    }

    static void XMLCALL skippedEntity(void *userData, const XML_Char *name, int isParameterEntity)
    {
        auto &self = *static_cast<Parse *>(userData);
        if (isParameterEntity || self.depth == 0 || self.skipped > 0)
            return;
        const QString text = self.options->undeclaredEntity(QString::fromUtf8(name));
        if (!text.isEmpty())
            self.openTexts[size_t(self.depth - 1)].append(text.toStdString());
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
};

EZXMLBuilder::EZXMLBuilder() = default;
EZXMLBuilder::~EZXMLBuilder() = default;

bool EZXMLBuilder::parse(QByteArrayView data, const char *encoding, const RootChildFilter &keepRootChild)
{
    Parse parse(encoding, keepRootChild ? &keepRootChild : nullptr);
    return run(parse, data);
}

bool EZXMLBuilder::parse(QByteArrayView data, const char *encoding, const Options &options)
{
    Parse parse(encoding, nullptr, &options);
    if (parse.parser && options.undeclaredEntity) {
        // As if the text named an external DTD: its entities are then skipped, not errors.
        XML_UseForeignDTD(parse.parser, XML_TRUE);
        XML_SetSkippedEntityHandler(parse.parser, &Parse::skippedEntity);
    }
    return run(parse, data);
}

bool EZXMLBuilder::run(Parse &parse, QByteArrayView data)
{
    if (!parse.parser) {
        m_errorString = QStringLiteral("out of memory");
        KSLog::log(QStringLiteral("ERROR::Unable to read XML: %1").arg(m_errorString));
        return false;
    }
    XML_Parser parser = parse.parser;
    XML_SetUserData(parser, &parse);
    XML_SetElementHandler(parser, &Parse::startElement, &Parse::endElement);
    XML_SetCharacterDataHandler(parser, &Parse::characterData);
    XML_SetEntityDeclHandler(parser, &Parse::entityDeclaration);
    XML_SetExternalEntityRefHandler(parser, &Parse::refuseExternalEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kMaxAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kAmplificationThreshold);
    // No default handler is set: with one, expat would pass internal entity references through
    // unexpanded instead of expanding them under the amplification limit above.

    // XML_Parse takes an int length: feed very large texts in slices.
    constexpr qsizetype kSlice = qsizetype(1) << 30;
    bool ok = true;
    qsizetype offset = 0;
    do {
        const qsizetype length = std::min(kSlice, data.size() - offset);
        const bool isFinal = offset + length == data.size();
        ok = XML_Parse(parser, data.data() + offset, int(length), isFinal) == XML_STATUS_OK;
        offset += length;
    } while (ok && offset < data.size());
    parse.giveOpenTexts();

    m_rootElement = std::move(parse.rootElement);
    if (ok) {
        m_errorString.clear();
        m_stoppedAtLimit = false;
        return true;
    }
    m_stoppedAtLimit =
        !parse.limitError.isEmpty() || XML_GetErrorCode(parser) == XML_ERROR_AMPLIFICATION_LIMIT_BREACH;
    const QString reason = !parse.limitError.isEmpty()
                               ? parse.limitError
                               : QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)));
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
