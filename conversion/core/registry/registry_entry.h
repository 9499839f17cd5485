// The entries a TRegistry holds: aliases, converter pairs and cached factory entry points.
// Names are held in 64-byte fields; longer names are refused by the callers, never truncated.
#ifndef VQ_CONVERSION_REGISTRY_ENTRY_H
#define VQ_CONVERSION_REGISTRY_ENTRY_H

#include <cstddef>

constexpr std::size_t kNlsNameSize = 64;  // a name has at most 63 bytes

// True when `name` is non-null and fits a 64-byte field with its terminator.
bool nlsNameFits(const char* name);

class TRegistryEntry {
  public:
    virtual ~TRegistryEntry();
    virtual const char* getPrimaryKey() const = 0;
    virtual const char* getSecondaryKey() const = 0;
};

class TAliasEntry : public TRegistryEntry {
  public:
    TAliasEntry(const char* alias, const char* canonical);
    const char* getPrimaryKey() const override { return alias_; }
    const char* getSecondaryKey() const override { return nullptr; }
    const char* alias() const { return alias_; }
    const char* canonical() const { return canonical_; }

  private:
    char alias_[kNlsNameSize];
    char canonical_[kNlsNameSize];
};

class TEncodingEntry : public TRegistryEntry {
  public:
    TEncodingEntry(const char* source, const char* target, const char* library, const char* factory,
                   const char* detector);
    const char* getPrimaryKey() const override { return source_; }
    const char* getSecondaryKey() const override { return target_; }
    const char* target() const { return target_; }
    const char* source() const { return source_; }
    const char* library() const { return library_; }
    const char* factory() const { return factory_; }
    const char* detector() const { return detector_; }

  private:
    char target_[kNlsNameSize];
    char source_[kNlsNameSize];
    char library_[kNlsNameSize];
    char factory_[kNlsNameSize];
    char detector_[kNlsNameSize];
};

// A factory found once and cached by name.
class TEntryPoint : public TRegistryEntry {
  public:
    // Null when the entry or the copy of its name cannot be allocated.
    static TEntryPoint* create(void* function, const char* symbol);
    ~TEntryPoint() override;
    TEntryPoint(const TEntryPoint&) = delete;
    TEntryPoint& operator=(const TEntryPoint&) = delete;
    const char* getPrimaryKey() const override { return symbol_; }
    const char* getSecondaryKey() const override { return nullptr; }
    void* function() const { return function_; }

  private:
    TEntryPoint(void* function, char* symbol) : function_(function), symbol_(symbol) {}
    void* function_;
    char* symbol_;
};

#endif
