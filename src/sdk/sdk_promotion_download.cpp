// Promotion assets: which files this device needs, the two download queues and
// their chains (attempts, rotation of failed files, slow retry rounds, the
// pause gate and the free-space guard), and the sprite loader.
#include <algorithm>
#include <filesystem>

#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/io/web_request.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/sdk_manager_vorn.h"

namespace vorn {

namespace {
// Compares the URL alone, so a file shared by two entries is queued once. It is a linear search
// over the queue.
bool Queued(const std::vector<DownloadStruct>& q, const std::string& url) {
    return std::any_of(q.begin(), q.end(), [&](const DownloadStruct& d) { return d.url == url; });
}

// A file name from outside that may go into a promotion folder; others are refused with a log line.
bool SafeName(const std::string& name, const std::string& what) {
    // The name is appended to a folder path, so something like "..\x" must not get through. Empty
    // names are refused too, which is how an entry with no URL, or one ending in a slash, is
    // skipped.
    if (IsPlainFileName(name)) return true;
    Log::Warning("SDKManage skipped " + what + ": '" + name + "' is not a plain file name");
    return false;
}
}  // namespace

// On iOS the host is asked at each call. Elsewhere the name is looked up in appInstallList, which
// Init fills, so the answer is as old as that list.
bool SDKManager_Vorn::IsAppInstall(const std::string& appName) const {
    if (engine().app().platform == RuntimePlatform::IPhonePlayer) return InterfaceManager_Vorn::IsAppInstall(appName);
    return std::find(appInstallList.begin(), appInstallList.end(), appName) != appInstallList.end();
}

// Gives null when the file is missing, cannot be read or cannot be decoded; callers treat these
// alike.
std::shared_ptr<Sprite> SDKManager_Vorn::LoadSprite(const std::string& path, bool readOnly, TextureWrapMode wrapMode) {
    if (!fs::Exists(path)) return nullptr;
    auto bytes = fs::ReadBytes(path);
    if (!bytes) return nullptr;
    auto tex = Texture2D::Create(2, 2);
    if (!tex->LoadImage(*bytes, readOnly)) return nullptr;
    tex->wrapMode = wrapMode;
    // Width and height are read after LoadImage, so the rectangle covers the decoded picture and
    // not the 2 by 2 starting size.
    return Sprite::Create(tex, {0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())},
                          {0.5f, 0.5f}, 100, 0, SpriteMeshType::FullRect);
}

// Goes through the lists of the applied configuration, marks what is installed or already on disk,
// and queues the rest. Main queue entries are served by DownloadFile, banner entries by
// DownloadBannerFile. A chain may already be running on a queue while entries are added here.
void SDKManager_Vorn::AddMoregameIconAndVitial() {
    const bool ios = engine().app().platform == RuntimePlatform::IPhonePlayer;
    auto installed = [&](const std::string& storeId, const std::string& deeplink) {
        // iOS identifies the app by its deeplink, other platforms by its store id.
        if (!IsAppInstall(ios ? deeplink : storeId)) return false;
        Log::Info("IsAppInstall " + storeId);
        return true;
    };
    // 1. More-games icons: loaded when on disk, else collected in M.
    std::vector<DownloadStruct> m;
    std::vector<MoregameStruct> noIcons;
    std::vector<VitialStruct> noPromotions;
    std::vector<ScrollingBannerStruct> noBanners;
    // Both sides of the conditional are lvalues of one type, so the loop edits the real list and
    // not a copy. The empty vector only stands in when there is no list.
    for (MoregameStruct& e : moregameList ? *moregameList : noIcons) {
        // The assignment inside the condition is intended: it records the state for the views and
        // skips the entry when the app is installed.
        if ((e.isInstall = installed(e.store_id, e.deeplink))) continue;
        if (!SafeName(e.icon_name, "more-games icon")) continue;
        std::string path = fileDir + "/moregame/" + e.icon_name;
        if (fs::Exists(path)) {
            // An icon that exists but does not decode is deleted and queued again, so a damaged
            // file is replaced instead of blocking the entry.
            if ((e.sprite = LoadSprite(path, true, TextureWrapMode::Clamp))) continue;
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
        m.push_back({path, e.icon, DownloadType::Moregame, false});
    }
    // 2. Full-screen promotions: the video of an entry before its picture.
    for (VitialStruct& e : vitialList ? *vitialList : noPromotions) {
        if ((e.isInstall = installed(e.store_id, e.deeplink))) continue;
        // The local name comes from the URL and is stored in the entry, because DownloadChain
        // later builds its event names from it.
        e.video_name = FileNameOfUrl(e.video_download_url);
        if (SafeName(e.video_name, "promotion video")) {
            std::string path = fileDir + "/vitial/" + e.video_name;
            if (fs::Exists(path))
                e.video_exist = true;
            else if (!Queued(DownloadList, e.video_download_url))
                DownloadList.push_back({path, e.video_download_url, DownloadType::Ads, false});
        }
        e.image_name = FileNameOfUrl(e.image_download_url);
        if (SafeName(e.image_name, "promotion picture")) {
            std::string path = fileDir + "/vitial/" + e.image_name;
            if (fs::Exists(path))
                e.image_exist = true;
            else if (!Queued(DownloadList, e.image_download_url))
                DownloadList.push_back({path, e.image_download_url, DownloadType::Ads, false});
        }
    }
    // 3. The first icon goes first, the others after up to two promotion files.
    if (!m.empty()) {
        DownloadList.insert(DownloadList.begin(), m.front());
        Log::Info("more game add ----0");
        // With queue V1 P1 V2 P2 and icons a b c, a goes to the front, the size becomes 5 and p is
        // 3, giving a V1 P1 b c V2 P2. With an empty queue the size is 1 after the first insert, p
        // is 1 and the result is a b c.
        size_t p = DownloadList.size() <= 2 ? DownloadList.size() : 3;
        // Runs from the last icon down to index 1. Each insert at the same place pushes the
        // previous one back, so the icons end up in their original order; index 0 is already at
        // the front.
        for (size_t i = m.size(); i-- > 1;) {
            DownloadList.insert(DownloadList.begin() + static_cast<std::ptrdiff_t>(p), m[i]);
            Log::Info("more game add ----" + std::to_string(p));
        }
    }
    // 4. Scrolling banner icons and animations (installed check by store id).
    for (ScrollingBannerStruct& e : scrollingBannerList ? *scrollingBannerList : noBanners) {
        if ((e.isInstall = installed(e.store_id, e.store_id))) continue;
        e.icon_name = FileNameOfUrl(e.icon_download_url);
        if (SafeName(e.icon_name, "banner icon")) {
            std::string path = fileDir + "/scrollingBanner/" + e.icon_name;
            if (fs::Exists(path))
                e.icon_exist = true;
            else if (!Queued(DownloadList_Banner, e.icon_download_url))
                DownloadList_Banner.push_back({path, e.icon_download_url, DownloadType::ScrollingBanner, false});
        }
        e.gif_name = FileNameOfUrl(e.gif_download_url);
        if (SafeName(e.gif_name, "banner animation")) {
            std::string path = fileDir + "/scrollingBanner/" + e.gif_name;
            if (fs::Exists(path))
                e.gif_exist = true;
            else if (!Queued(DownloadList_Banner, e.gif_download_url))
                DownloadList_Banner.push_back({path, e.gif_download_url, DownloadType::ScrollingBanner, false});
        }
    }
}

// The attempts count applies to the first round only; DownloadChain lowers it to one per file in
// retry rounds.
void SDKManager_Vorn::DownloadFile(int attempts) { StartChain(false, attempts); }
void SDKManager_Vorn::DownloadBannerFile(int attempts) { StartChain(true, attempts); }

// At most one chain per queue: a start while one runs does nothing.
void SDKManager_Vorn::StartChain(bool banner, int attempts) {
    bool& running = banner ? bannerChain_ : mainChain_;
    if (running) return;
    // Set before the task starts so that a second start is refused from then on; DownloadChain
    // clears it when it ends.
    running = true;
    StartTask(DownloadChain(banner, attempts));
}

// The timer side of the pause gate. DownloadChain sets isWait when it is held back; this adds up
// frame time until 20 is reached and then opens the gate through canDownloadKelo.
void SDKManager_Vorn::Update() {
    if (!isWait) return;
    wait_time += static_cast<float>(engine().deltaTime());
    if (wait_time >= 20) {
        canDownloadKelo = true;
        isWait = false;
    }
}

// Works on the head of one queue at a time. Success removes it; a last failed attempt sends it to
// the back with failFlag set. From A B with A failing, the queue becomes B, A-failed; once B is
// done a failed entry is at the head and a retry round begins. Entries can be added during any
// wait, so positions and iterators are not kept across co_await.
Task SDKManager_Vorn::DownloadChain(bool banner, int attempts) {
    std::vector<DownloadStruct>& q = banner ? DownloadList_Banner : DownloadList;
    bool& running = banner ? bannerChain_ : mainChain_;
    const std::string tag = banner ? "SDKManage Download Banner " : "SDKManage Download ";
    while (true) {
        if (q.empty()) {
            co_await EndOfFrame{};
            Log::Info(tag + "finish");
            break;
        }
        // A retry round: after the first, one every 60 s with one attempt per file.
        if (q.front().failFlag) {
            co_await WaitSeconds{failDelay};
            for (auto& d : q) d.failFlag = false;
            // failDelay is a member shared by both queues: after the first retry round of either
            // one, the next wait of the other is 60 as well.
            failDelay = 60;
            attempts = 1;
            continue;
        }
        // downloadNum counts finished promotion pictures and banner icons from both chains. At
        // three the chains hold here, checking once a second, until Update opens the gate. Videos,
        // animations and more-games icons do not raise the count.
        while (!canDownloadKelo && downloadNum >= 3) {
            isWait = true;
            co_await WaitSeconds{1};
        }
        // A copy, taken after the gate wait. A reference into the vector could dangle once an
        // apply inserts entries and the storage moves.
        const DownloadStruct head = q.front();
        // The head's place in the queue now (an apply may have queued files in front of it).
        auto find = [&] {
            return std::find_if(q.begin(), q.end(),
                                [&](const DownloadStruct& d) { return d.url == head.url && d.path == head.path; });
        };
        for (int j = 0; j < attempts; ++j) {
            // Start event before each attempt.
            if (!banner && head.type == DownloadType::Ads && vitialList) {
                for (auto& e : *vitialList)
                    if (e.image_download_url == head.url || e.video_download_url == head.url) {
                        // The picture is tested first, so an entry whose two URLs are equal is
                        // reported as a picture.
                        bool image = e.image_download_url == head.url;
                        SendEvent(image ? "kelo_vitial_image_download_start" : "kelo_vitial_video_download_start",
                                  PromotionEventName(image ? e.image_name : e.video_name, e.rank), "");
                        break;
                    }
            } else if (banner && head.type == DownloadType::ScrollingBanner && scrollingBannerList) {
                // Only animations have a start event; a banner icon downloads without one.
                for (auto& e : *scrollingBannerList)
                    if (e.gif_download_url == head.url)
                        SendEvent("kelo_banner_gif_download_start", PromotionEventName(e.gif_name, e.rank), "");
            }
            auto request = WebRequest::Get(head.url);
            request->Send(&engine());
            co_await request;
            bool ok = request->result() == RequestResult::Success && request->responseCode() / 100 == 2;
            // Copied before Dispose because the failure is logged after the request is released. A
            // failed write puts its own reason in the same string.
            std::string error = request->error();
            // Written through a temporary name and a rename; a failed write counts as a failed attempt.
            if (ok && !fs::WriteAtomic(head.path, request->data().data(), request->data().size(), &error)) {
                ok = false;
                error = "cannot write " + head.path + ": " + error;
            }
            request->Dispose();
            if (!ok) {
                Log::Warning(tag + "fail:" + head.url);
                Log::Warning("SDKManage " + head.url + ": " + error);
                // Earlier failures go straight to the next attempt. Only the last one moves the
                // entry, so with four attempts it keeps its place for the first three failures.
                if (j == attempts - 1) {
                    auto it = find();
                    if (it != q.end()) {
                        DownloadStruct moved = *it;
                        moved.failFlag = true;
                        q.erase(it);
                        q.push_back(moved);
                    }
                }
                continue;
            }
            Log::Info(tag + "success:" + head.path);
            // The lists are searched again after the download because InitData may have replaced
            // them meanwhile; an entry that is gone is simply not marked.
            if (head.type == DownloadType::Ads && vitialList) {
                auto& list = *vitialList;
                auto image = std::find_if(list.begin(), list.end(),
                                          [&](const VitialStruct& e) { return e.image_download_url == head.url; });
                if (image != list.end()) {
                    image->image_exist = true;
                    SendEvent("kelo_vitial_image_download_success", PromotionEventName(image->image_name, image->rank),
                              "");
                    ++downloadNum;
                    // Neither the iterator nor the list reference is used after this wait, since a
                    // new apply could replace the list during it.
                    co_await WaitSeconds{1};
                } else {
                    auto video = std::find_if(list.begin(), list.end(),
                                              [&](const VitialStruct& e) { return e.video_download_url == head.url; });
                    if (video != list.end()) {
                        video->video_exist = true;
                        SendEvent("kelo_vitial_video_download_success",
                                  PromotionEventName(video->video_name, video->rank), "");
                    }
                }
            } else if (head.type == DownloadType::ScrollingBanner && scrollingBannerList) {
                auto& list = *scrollingBannerList;
                auto icon = std::find_if(list.begin(), list.end(), [&](const ScrollingBannerStruct& e) {
                    return e.icon_download_url == head.url;
                });
                if (icon != list.end()) {
                    icon->icon_exist = true;
                    ++downloadNum;
                    co_await WaitSeconds{1};
                } else {
                    auto gif = std::find_if(list.begin(), list.end(), [&](const ScrollingBannerStruct& e) {
                        return e.gif_download_url == head.url;
                    });
                    if (gif != list.end()) {
                        gif->gif_exist = true;
                        SendEvent("kelo_banner_gif_download_success", PromotionEventName(gif->gif_name, gif->rank), "");
                    }
                }
            } else if (head.type == DownloadType::Moregame && moregameList) {
                for (auto& e : *moregameList)
                    if (e.icon == head.url) {
                        // The sprite is null when the downloaded bytes are not a picture. The file
                        // stays on disk until the next AddMoregameIconAndVitial, which deletes it
                        // and queues it again.
                        e.sprite = LoadSprite(fileDir + "/moregame/" + e.icon_name, true, TextureWrapMode::Clamp);
                        break;
                    }
            }
            // Searched afresh because files may have been queued in front during the request or
            // the one-second wait; erasing the front could drop a different file.
            auto it = find();
            if (it != q.end()) q.erase(it);
            break;
        }
        // The free-space guard: with 50 or less the queue waits for the next apply.
        if (InterfaceManager_Vorn::GetFreeDiskSpace() <= 50) break;
    }
    // Each way out of the loop comes through here. Left set, the flag would make StartChain refuse
    // this queue from then on.
    running = false;
}

}  // namespace vorn
