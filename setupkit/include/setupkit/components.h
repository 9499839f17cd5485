// Components: an ordered list of products (a product's children, the suite's top-level products,
// all leaf components, the installed products) with the operations that look across products:
// selection by nick name, installation order and dependency checks.
#ifndef VQ_COMPONENTS_H
#define VQ_COMPONENTS_H

#include <cstddef>
#include <vector>

#include "setupkit/setup_bool.h"
#include "setupkit/vq_string.h"

class Product;

class Components {
  public:
    // An owning list deletes its products with itself; a non-owning one (a view of products that
    // other lists own) never does.
    explicit Components(Bool ownsProducts = 1);
    ~Components();
    Components(const Components&) = delete;
    Components& operator=(const Components&) = delete;

    void addComponent(Product* product);
    Product* getComponent(int i) const { return items[static_cast<size_t>(i)]; }
    // The first product whose "NickName" matches without regard to case, or null.
    Product* getComponent(const char* nickName) const;
    // Selects every product of that nick name that is compatible.
    void selectComponent(const char* nickName);
    void deselectComponent(const char* nickName);
    // Products that are selected and not failed.
    int numSelectedComponents() const;
    Bool useLdap() const;
    Bool userDirAuth() const;
    Bool hasVisible() const;

    // Installation order: the kit's own server products first, then dependencies first.
    void sortComponents();
    // Orders the null-terminated list so each product follows what it depends on. A cycle or a
    // product depending on itself prints "ERROR" and ends the program with status 1.
    int dependencySort(Product** list);

    // Index of the first product of that nick name, or -1 when none or its "Version" is older.
    int searchProduct(const char* nickName, const char* version) const;
    // checkProductDependencies gives one of these; on the last two `missing` receives the
    // dependency's nick name.
    enum DependencyCheck : int {
        kDependenciesMet = 0,
        kDependencyMissing = -1,      // missing from this list, or too old
        kDependencyNotSelected = -2,  // visible, not failed and not selected
    };
    int checkProductDependencies(Product* product, VqString& missing);
    // Nick name of the first dependency of `product` (a member of this list) that neither an
    // earlier product here nor an installed product satisfies, or the empty string.
    VqString checkInstallDependency(Product* product, Components* installed);
    void selectInstallDependency();
    void selectMandatoryComponents();

    Bool ownsProducts() const { return owns_; }
    // Makes the list (non-)owning; only for a list that holds nothing yet.
    void setOwnsProducts(Bool value) { owns_ = value; }

    int count;
    // The products, followed by a null entry, so items.data() is a null-terminated list.
    std::vector<Product*> items;
    Bool topLevel;

  private:
    Bool owns_;
};

#endif
