// What the documents list tells its controller around the import of an OPML file into a new
// document: the rows are filled in the background between the two calls.
#pragma once

class LNFileManagerLoadOPMLProtocol
{
public:
    virtual ~LNFileManagerLoadOPMLProtocol() = default;

    virtual void fileManagerWillLoadDocument() = 0;
    virtual void fileManagerDidLoadDocument() = 0;
};
