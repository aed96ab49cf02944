/*
 * Walks the children of one folder node as a COM enumerator, holding a single position that Next
 * and Skip advance, Reset returns to zero and Clone copies. Each enumerator shares ownership of
 * the archive and reads the tree's own child list, so stats are built only as Next reaches a
 * child.
 */
#include "package/zip/zip_element_enum.h"

#include "package/zip/zip_com_object.h"
#include "package/zip/zip_stat.h"

namespace {

class ZipElementEnum final : public ZipComObject<IEnumSTATSTG> {
  public:
    // The children are looked up through archive_ because the parameter has been moved from by
    // then; archive_ must stay declared before children_.
    ZipElementEnum(std::shared_ptr<const ZipArchive> archive, size_t folder, size_t position)
        : archive_(std::move(archive)), folder_(folder), children_(archive_->tree.Node(folder).children),
          position_(position) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, {&IID_IEnumSTATSTG});
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, STATSTG* elements, ULONG* fetched) override {
        // Without fetched, only the result code tells what came, which is enough for one element
        // alone.
        if (elements == nullptr || (fetched == nullptr && count != 1)) {
            return STG_E_INVALIDPOINTER;
        }
        ULONG done = 0;
        while (done < count && position_ < children_.size()) {
            const HRESULT filled =
                FillZipStat(*archive_, children_[position_], STATFLAG_DEFAULT, elements[done]);
            if (FAILED(filled)) {
                // All or nothing: hand back no names the caller would not know to free.
                for (ULONG i = 0; i < done; ++i) {
                    CoTaskMemFree(elements[i].pwcsName);
                    elements[i].pwcsName = nullptr;
                }
                // Starting at 2, a failure on the third fill finds position_ at 4 and done at 2,
                // so a retry begins at 2 again.
                position_ -= done;
                if (fetched != nullptr) {
                    *fetched = 0;
                }
                return filled;
            }
            ++position_;
            ++done;
        }
        if (fetched != nullptr) {
            *fetched = done;
        }
        return done == count ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const size_t left = children_.size() - position_;
        // Compared with what is left, so position_ cannot pass the end: with 3 left, Skip(5) stops
        // there with S_FALSE, Skip(3) gives S_OK.
        if (count > left) {
            position_ = children_.size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** clone) override {
        if (clone == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *clone = nullptr;
        return GuardComCall([&] {
            *clone = new ZipElementEnum(archive_, folder_, position_);
            return S_OK;
        });
    }

  private:
    ~ZipElementEnum() override = default;

    const std::shared_ptr<const ZipArchive> archive_;
    const size_t folder_;
    // Refers into the tree that archive_ keeps alive.
    const std::vector<size_t>& children_;
    size_t position_;
};

} // namespace

IEnumSTATSTG* CreateZipElementEnum(std::shared_ptr<const ZipArchive> archive, size_t folder) {
    return new ZipElementEnum(std::move(archive), folder, 0);
}
