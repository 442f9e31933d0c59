// The copy protocol's fallbacks: a class that knows neither side of a copy ends here.

#include "platform/Object.h"

#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {

void TPersistent::ImportFrom(const TPersistent* Source) {
  if (Source == nullptr) AssignError(nullptr);
  Source->ExportTo(*this);
}

void TPersistent::ExportTo(TPersistent& Dest) const {
  Dest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string sourceName = Source ? Source->ClassName() : "nil";
  throw EConvertError(FormatText(kAssignError, {sourceName, ClassName()}));
}

}  // namespace snapdeck
