/*
 * Loads an image by relative path, preferring a copy in the persistent folder to the packaged one.
 */
#include "assets/safe_path.h"
#include "vorn/assets/path_util.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"

namespace vorn {

std::shared_ptr<Texture2D> Util_Vorn::LoadTexture2D(const std::string& relativePath, bool readOnly) {
    // Checked before the text is joined to either folder, so a refused path touches no file.
    if (!IsSafeRelativePath(relativePath)) {
        Log::Warning("Util_Vorn.LoadTexture2D: invalid path " + relativePath);
        return nullptr;
    }
    std::string path = PathUtil::persistentFolder() + "/" + relativePath;
    // Existence alone decides: a persistent file that cannot be read or decoded does not fall back
    // to the packaged one.
    if (!fs::Exists(path)) path = PathUtil::packagedFolder() + "/" + relativePath;
    auto bytes = fs::ReadBytes(path);
    if (!bytes) return nullptr;
    auto tex = Texture2D::Create(2, 2);
    if (!tex->LoadImage(*bytes, readOnly)) {
        Log::Warning("Util_Vorn.LoadTexture2D: image does not decode " + relativePath);
        return nullptr;
    }
    tex->Apply(readOnly);
    return tex;
}

}  // namespace vorn
