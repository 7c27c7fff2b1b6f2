// The one way a view opens a link that the user clicked in a title or a note. Titles and notes
// come from other devices and from pasted or imported text, so a link is only an address the
// desktop may open when it is a web or mail address: http, https and mailto. Anything else
// (javascript:, file:, data:, a program's own scheme) is logged and left alone.
#pragma once

class QUrl;

// Whether a link may be opened: an http or https address with a host, or any mailto address.
bool isOpenableLinkURL(const QUrl &url);

// Opens an openable link through the program's URL opener (openURLInWorkspace) and answers true;
// any other link is logged without its query, user or fragment and answers false.
bool openLinkURL(const QUrl &url);
