#pragma once
// The download queue: many small files, each fetched into memory and written
// to its local path, at most `maxLoadingCount` at once and at most one new
// start per frame, with group callbacks for progress, success and failure.
//
// The manager lives on its own hidden object "[DownloadManager]"; each running
// download is a child object "Item". A file already at a local path is left
// as it is (the item still reports success).
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/delivery/simple_download.h"

namespace vorn {

class VORN_API DownloadOneFile : public Component, public Singleton<DownloadOneFile> {
public:
    class Asset;
    using AssetPtr = std::shared_ptr<Asset>;
    using AssetArray = std::vector<AssetPtr>;

    // One file to fetch.
    class Asset {
    public:
        Asset(std::string webUrl, std::string localFile)
            : _webUrl(std::move(webUrl)), _localFile(std::move(localFile)) {}
        static AssetPtr Make(std::string webUrl, std::string localFile) {
            return std::make_shared<Asset>(std::move(webUrl), std::move(localFile));
        }
        const std::string& WebUrl() const { return _webUrl; }
        const std::string& LocalFile() const { return _localFile; }
        std::function<void(const AssetPtr&)> onComplete;
        std::function<void()> onError;
        // Why the download failed (URL and status or error, or the write), set before onError.
        std::string error;
        // MD5 (hexadecimal) of the bytes this download wrote, set before onComplete;
        // empty when the file was already there and left as it was.
        std::string md5;

    private:
        std::string _webUrl, _localFile;
    };

    // One running download (component on a child object "Item").
    class Item : public Component {
    public:
        void StartDownload(AssetPtr asset);
        void StopDownload();
        const AssetPtr& asset() const { return _asset; }
        bool isComplete() const { return _isComplete; }
        std::shared_ptr<SimpleDownload> currentDownload;

    protected:
        void OnDestroy() override { StopDownload(); }

    private:
        Task Download(AssetPtr asset);
        AssetPtr _asset;
        bool _isComplete = false;
        // Set when the item stops: a write of its body not begun yet is dropped.
        std::shared_ptr<std::atomic<bool>> _stopped = std::make_shared<std::atomic<bool>>(false);
    };

    static DownloadOneFile* Instance() { return Singleton<DownloadOneFile>::Instance(); }
    static bool IsInited() { return Singleton<DownloadOneFile>::IsInited(); }

    int32_t maxLoadingCount = 10;

    void LoadAsset(AssetPtr asset);
    void LoadGroup(const AssetArray& assets, std::function<void(const AssetArray&)> onSuccess,
                   std::function<void(const AssetArray&)> onFail,
                   std::function<void(const AssetArray&, float)> onProgress = nullptr);
    void StopLoadAsset(const AssetPtr& asset);
    void DisposeAll();

    size_t queuedCount() const { return _assetList.size(); }
    size_t itemCount() const { return _itemList.size(); }
    std::vector<Item*> items() const;

protected:
    void Awake() override;
    void Update() override;

private:
    // A group of LoadGroup: its assets, the count still to report, its callbacks.
    struct Group {
        AssetArray assets;
        size_t remaining = 0;
        std::function<void(const AssetArray&)> onSuccess, onFail;
        std::function<void(const AssetArray&, float)> onProgress;
    };
    std::deque<AssetPtr> _assetList;
    std::vector<Ref<Item>> _itemList;
    std::vector<std::shared_ptr<Group>> _groups;
};

}  // namespace vorn
