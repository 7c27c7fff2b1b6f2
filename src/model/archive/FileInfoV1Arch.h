// Reader of the first document format (an XML text whose root has no "version"): four display
// flags and the rows of one outline, possibly wrapped in "Outline" elements. Never written.
#pragma once

#include "KSArch.h"

class DMDocument;
class DMDocumentInnerObject;
class EZElement;

class FileInfoV1Arch : public KSArch
{
public:
    // Rows and outline wrappers nested deeper than this make the whole text unreadable, so that
    // a hostile file cannot exhaust the stack.
    static constexpr int kMaxNestingDepth = 512;

    // Fills a document (a KSDocumentInfoXML of a DMDocument) from the text; false, with the
    // document untouched, for anything else, a text without root element or one nested too deeply.
    bool loadObjectFromXMLString(KSSerializationProtocol *object, const QString &xmlText) override;

    // The steps of the reading, for callers that hold the parsed root already. loadDoc refuses
    // (false, nothing changed) a root nested too deeply.
    bool loadDocFromElement(DMDocument &document, const EZElement &element) const;
    void loadItemFromElement(DMDocumentInnerObject &row, const EZElement &element) const;
    void loadChildren(DMDocumentInnerObject &row, const EZElement &element) const;

    // The texts of the old formats: a flag is true when, after blanks, a sign and zeros, it starts
    // with Y, y, T, t or a digit 1 to 9.
    static bool boolValue(const QString &text);
    // Whether the element has descendants more than depth levels below it.
    static bool nestsDeeperThan(const EZElement &element, int depth);
    // Appends a row read from an old form. Old rows repeat IDs; those read only matter while the
    // rows come together, so a row whose ID would make the parent refuse it takes fresh ones.
    static void appendReadRow(DMDocumentInnerObject &parent, const std::shared_ptr<DMDocumentInnerObject> &row);

private:
    void loadOutline(DMDocument &document, const EZElement &element) const;
};
