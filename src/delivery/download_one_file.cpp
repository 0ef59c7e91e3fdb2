#include "vorn/delivery/download_one_file.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "platform/core/workers.h"
#include "platform/io/digest.h"
#include "vorn/assets/path_util.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/delivery/delivery_records.h"

namespace vorn {

void DownloadOneFile::Awake() {
    if (!ClaimSingleton(this, "[DownloadManager]")) return;
    // At least 1, because Update would start nothing with a limit of zero or less.
    maxLoadingCount = std::clamp<int32_t>(maxLoadingCount, 1, 10);
}

void DownloadOneFile::Update() {
    for (auto it = _itemList.begin(); it != _itemList.end();) {
        Item* item = it->get();
        if (!item) {
            it = _itemList.erase(it);
        } else if (item->isComplete()) {
            engine().DestroyImmediate(item->gameObject());
            it = _itemList.erase(it);
        } else {
            ++it;
        }
    }
    if (static_cast<int32_t>(_itemList.size()) < maxLoadingCount && !_assetList.empty()) {
        AssetPtr asset = std::move(_assetList.front());
        _assetList.pop_front();
        GameObject* go = engine().CreateObject("Item", transform());
        Item* item = go->AddComponent<Item>();
        _itemList.emplace_back(item);
        item->StartDownload(std::move(asset));
        // One start per frame: with slots still free the next frame has work
        // at once, so the frame loop does not wait for network news first.
        if (static_cast<int32_t>(_itemList.size()) < maxLoadingCount && !_assetList.empty())
            engine().activity()->Notify();
    }
}

void DownloadOneFile::LoadAsset(AssetPtr asset) {
    if (asset) _assetList.push_back(std::move(asset));
}

void DownloadOneFile::LoadGroup(const AssetArray& assets, std::function<void(const AssetArray&)> onSuccess,
                                std::function<void(const AssetArray&)> onFail,
                                std::function<void(const AssetArray&, float)> onProgress) {
    if (assets.empty()) return;
    // The manager owns the group until every asset has reported (or DisposeAll);
    // the assets' handlers know it weakly, so nothing keeps itself alive and a
    // report does not copy the array.
    auto g = std::make_shared<Group>();
    g->assets = assets;
    g->remaining = assets.size();
    g->onSuccess = std::move(onSuccess);
    g->onFail = std::move(onFail);
    g->onProgress = std::move(onProgress);
    _groups.push_back(g);
    std::weak_ptr<Group> weak = g;
    Ref<DownloadOneFile> self(this);
    auto finished = [self](const std::shared_ptr<Group>& group) {
        if (group->remaining > 0 || !self) return;
        auto& list = self->_groups;
        list.erase(std::remove(list.begin(), list.end(), group), list.end());
    };
    for (const AssetPtr& a : assets) {
        if (!a) continue;
        a->onComplete = [weak, finished](const AssetPtr&) {
            auto group = weak.lock();
            if (!group) return;
            if (group->remaining > 0) --group->remaining;
            float done = 1.0f - static_cast<float>(group->remaining) / static_cast<float>(group->assets.size());
            if (group->onProgress) group->onProgress(group->assets, done);
            if (group->remaining == 0 && group->onSuccess) group->onSuccess(group->assets);
            finished(group);
        };
        a->onError = [weak, finished]() {
            auto group = weak.lock();
            if (!group) return;
            if (group->remaining > 0) --group->remaining;
            if (auto fail = std::move(group->onFail)) {
                group->onFail = nullptr;
                fail(group->assets);
            }
            finished(group);
        };
        LoadAsset(a);
    }
}

// Covers a running download as well as waiting entries, and calls neither onComplete nor onError.
void DownloadOneFile::StopLoadAsset(const AssetPtr& asset) {
    for (auto it = _itemList.begin(); it != _itemList.end(); ++it) {
        Item* item = it->get();
        if (item && item->asset() == asset) {
            item->StopDownload();
            engine().DestroyImmediate(item->gameObject());
            // The erase invalidates the iterator, so the loop has to end here.
            _itemList.erase(it);
            break;
        }
    }
    _assetList.erase(std::remove(_assetList.begin(), _assetList.end(), asset), _assetList.end());
}

void DownloadOneFile::DisposeAll() {
    StopAllTasks();
    _assetList.clear();
    _groups.clear();
    std::vector<GameObject*> children;
    for (Transform* t : transform()->children()) children.push_back(t->gameObject());
    for (GameObject* go : children) engine().Destroy(go);
}

// The pointers are not owning; Update may destroy a finished item, so do not keep them across
// frames.
std::vector<DownloadOneFile::Item*> DownloadOneFile::items() const {
    std::vector<Item*> out;
    for (auto& r : _itemList)
        if (Item* i = r.get()) out.push_back(i);
    return out;
}

// ---------------------------------------------------------------------------

void DownloadOneFile::Item::StartDownload(AssetPtr asset) {
    _asset = asset;
    _isComplete = false;
    _stopped = std::make_shared<std::atomic<bool>>(false);
    Log::Info("DownloadOneFile>> start load:" + asset->LocalFile());
    StartTask(Download(std::move(asset)));
}

void DownloadOneFile::Item::StopDownload() {
    _stopped->store(true);
    StopAllTasks();
    if (currentDownload) {
        currentDownload->Dispose();
        currentDownload.reset();
    }
    _asset.reset();
}

namespace {

// The write of one downloaded body, done on a worker: the main thread hands it
// over and the item waits for it, so that several files reach the disk at once.
struct BodyWrite {
    std::shared_ptr<SimpleDownload> download;  // holds the body
    std::string root, local;
    std::string md5, why;
    bool failed = false;
    std::atomic<bool> done{false};
    std::unique_ptr<Engine::RealOperation> operation;  // the frame loop waits for its news
    std::shared_ptr<ActivitySignal> news;
    std::shared_ptr<std::atomic<bool>> stopped;  // the item's

    void Run() {
        if (stopped->load()) {
            done.store(true);
            return;
        }
        // The folders are made by the no-follow walk from the data folder.
        // An empty body of a successful answer is an empty file.
        const std::vector<uint8_t>& data = download->Data();
        if (!fs::Exists(local)) {
            // Appears whole or not at all; the flush to disk is left to whoever
            // records the file as installed (one flush for a whole update).
            // The temporary name holds a control character, which no path of a
            // list may have, so writing it never overwrites another file of the
            // pack (an update downloads "p" into "p_"; "p__" may be listed).
            // The bytes are hashed while in memory, so checking the file later needs no second read.
            md5 = Md5Hex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            if (!fs::WriteAtomicBeneath(root, local, data.data(), data.size(), &why, /*durable=*/false,
                                        local + "\x7f")) {
                md5.clear();
                failed = true;
            }
        }
        done.store(true);
        news->Notify();
    }
};

}  // namespace

Task DownloadOneFile::Item::Download(AssetPtr asset) {
    auto download = std::make_shared<SimpleDownload>(asset->WebUrl());
    currentDownload = download;
    co_await std::static_pointer_cast<Waitable>(download);
    const std::string& local = asset->LocalFile();
    bool failed = download->isError();
    if (failed && download->request())
        asset->error = asset->WebUrl() + ": " + DescribeRequestFailure(*download->request());
    if (!failed) {
        auto write = std::make_shared<BodyWrite>();
        write->download = download;
        write->root = PathUtil::persistentFolder();
        write->local = local;
        write->operation = engine().BeginRealOperation(/*announced=*/true);
        write->news = engine().activity();
        write->stopped = _stopped;
        PostToWorkers([write] { write->Run(); });
        WaitUntil written{[write] { return write->done.load(); }};
        co_await written;
        write->operation.reset();
        if (write->failed) {
            // A body that cannot be stored is a failed download, not a success.
            Log::Error("DownloadOneFile>> cannot write " + local + ": " + write->why);
            asset->error = "cannot write " + local + ": " + write->why;
            failed = true;
        } else {
            asset->md5 = std::move(write->md5);
        }
    }
    if (failed) {
        Log::Warning("DownloadOneFile>> error:" + local);
        if (asset->onError) asset->onError();
        co_return;
    }
    if (asset->onComplete) asset->onComplete(asset);
    Log::Info("DownloadOneFile>> success:" + local);
    _isComplete = true;
}

}  // namespace vorn
