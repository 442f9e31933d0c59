#pragma once
// The root classes of the object model: TObject gives every class a name (used in conversion
// errors), TPersistent the two-way copy protocol (ImportFrom pulls, ExportTo pushes) whose
// fallback raises "Cannot assign a %s to a %s".

#include <string>

namespace snapdeck {

class TObject {
 public:
  virtual ~TObject() = default;
  // The class name as the user sees it in messages, e.g. "TBitmap".
  virtual std::string ClassName() const { return "TObject"; }
};

class TPersistent : public TObject {
 public:
  std::string ClassName() const override { return "TPersistent"; }

  // Makes this object a copy of Source (nullptr is allowed where a class says so). The base
  // version asks Source to export itself into this object, and raises EConvertError
  // "Cannot assign a <source class> to a <this class>" when neither side knows the other
  // ("nil" stands for a null source).
  virtual void ImportFrom(const TPersistent* Source);
  // Copies this object into Dest. The base version raises the EConvertError above.
  virtual void ExportTo(TPersistent& Dest) const;

  // Shorthand for ImportFrom(&Source).
  void Assign(const TPersistent& Source) { ImportFrom(&Source); }

 protected:
  // Raises EConvertError "Cannot assign a <Source's class> to a <this class>".
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

}  // namespace snapdeck
