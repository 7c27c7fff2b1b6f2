// The named character entities of XHTML 1.0: Latin-1, symbols and the other characters it names.
// Note markup may use them, but only the external DTD declares them, and no DTD is ever read.
#pragma once

#include <QString>

namespace KSXHTMLEntities {

// The character an entity name stands for (case counts); empty for an unknown name.
QString textOfEntity(const QString &name);

}  // namespace KSXHTMLEntities
