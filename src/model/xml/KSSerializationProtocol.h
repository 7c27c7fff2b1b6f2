// Objects that read and write themselves as XML elements: tree items (through KSTreeItemXML),
// the synced-items registry, and whatever else the versioned file envelope stores.
#pragma once

#include <QtGlobal>

#include <optional>

class EZElement;
class EZXMLSink;

class KSSerializationProtocol
{
public:
    virtual ~KSSerializationProtocol() = default;

    // Fills the object from the element; false when there is no element.
    virtual bool loadSelf(const EZElement *element) = 0;
    // Writes the object into the element (nothing when it is null).
    virtual void saveSelfRecursive(EZElement *element, bool recursive) const = 0;
    // The same into the element open in the sink. By default through an element tree;
    // objects that can write themselves element by element do so.
    virtual void writeSelf(EZXMLSink &sink, bool recursive) const;
    // Objects that answer a version counter get a base version in their file.
    virtual std::optional<qint64> versionNumber() const { return std::nullopt; }
};
