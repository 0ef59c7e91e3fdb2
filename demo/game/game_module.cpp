// The demo game's code module: a main page that shows the toolkit together
// (a picture to scribble-reveal with its progress, pieces to drag onto their
// targets with sparks and praise when one lands, an animated face, music) and
// the transition scene (which also opens a sub-app: demo_subapp.cpp).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo_promotion.h"
#include "demo_subapp.h"
#include "demo_ui.h"
#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/audio/audio_clip.h"
#include "vorn/bundle/asset_bundle.h"
#include "vorn/code/code_module.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/component_registry.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/gamekit/messenger_vorn.h"
#include "vorn/gamekit/paint_progress.h"
#include "vorn/gamekit/painter.h"
#include "vorn/gamekit/particle2d_ugui.h"
#include "vorn/gamekit/pex_config.h"
#include "vorn/gamekit/pointer_relay.h"
#include "vorn/gamekit/small_components.h"
#include "vorn/gamekit/ugui_drag.h"
#include "vorn/gfx/text_asset.h"
#include "vorn/launch/main_app_loading_page_vorn.h"
#include "vorn/physics/collider2d.h"
#include "vorn/tween/tween.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

using namespace vorn;

namespace {

// The page bundle has to be loaded before the page starts: Start only asks the manager for it, and
// without it builds no picture, pieces or face. The particle bundle below is loaded by Start
// itself.
constexpr const char* kPageBundle = "mainapp/mainapp_mainpage.bndl";
constexpr const char* kParticleBundle = "mainapp/mainapp_common_particles.bndl";
// The outlines sit on this layer, and a drag's mask is the single bit 1 << 8 = 256, so a dropped
// piece is matched against outlines rather than colliders on other layers.
constexpr int kTargetLayer = 8;
constexpr int kPicture = 480;  // canvas pixels of the picture to reveal

using demo::Label;
using demo::Ui;

// Start builds the page's content, and two paths then keep it current. Update polls the painter's
// checker for the bar and the percentage. A piece dropped on its own outline runs Land, which
// dispatches demo_piece_landed, and OnPieceLanded rewrites the score from the count it receives.
class DemoMainPage : public Component {
public:
    // Both are static because OnPieceLanded is registered as a plain function and has no page to
    // reach through. They outlive a page, so Start resets the count and OnDestroy clears the
    // label.
    static int s_landed;
    static Text* s_score;

    static void OnPieceLanded(int count) {
        // The label exists only between BuildPieces and OnDestroy; an event outside that span
        // changes nothing.
        if (s_score) s_score->text = std::to_string(count) + " / 3";
    }

protected:
    void Start() override {
        Log::Info("[GameLogic] main page started");
        if (auto* t = transform()->Find("Title")) {
            t->SetLocalPosition({0, 820, 0});
            if (auto* text = t->gameObject()->GetComponent<Text>()) text->text = "Vorn demo";
        }
        // The scene may or may not hold this child; when it does, it is hidden.
        if (auto* play = transform()->Find("PlayButton")) play->gameObject()->SetActive(false);
        demo::AddSubAppButton(*this);
        // The count is left over from an earlier page if one was opened before; without the reset
        // the score would run past 3.
        s_landed = 0;
        // Registered before the bundle check, so the listener is there even when Start returns
        // early; OnDestroy removes it in either case.
        Messenger_Vorn::AddListener("demo_piece_landed", &DemoMainPage::OnPieceLanded);
        demo::AddPromotionViews(transform());  // the more-games button, the banner, the promotion video
        page_ = AssetBundleManager_Vorn::Instance()->GetAssetBundle(kPageBundle);
        if (!page_) {
            Log::Warning("[GameLogic] the main page bundle is not loaded");
            return;
        }
        // The load may end after the page is gone, so the callback tests its Ref before storing
        // the bundle. Until then fx_ is null and a landing goes without sparks.
        Ref<DemoMainPage> self(this);
        AssetBundleManager_Vorn::Instance()->LoadAsset(kParticleBundle, [self](AssetBundle* b) {
            if (self) self->fx_ = b;
        });
        // These three read page_ without checking it, so they must stay below the early return
        // above.
        BuildPicture();
        BuildPieces();
        BuildFace();
        if (auto* music = page_->LoadAsset<AudioClip>("bgm")) AudioManager_Vorn::Instance()->PlayBgMusic(music);
    }

    void OnDestroy() override {
        // The same event name and function as in Start are needed here to take out that
        // registration.
        Messenger_Vorn::RemoveListener("demo_piece_landed", &DemoMainPage::OnPieceLanded);
        s_score = nullptr;
    }

    void Update() override {
        // Null until BuildPicture has run, and for good when the page bundle is absent.
        // BuildPicture sets bar_ and percent_ in the same call as checker_, so this one test
        // covers all three.
        if (!checker_) return;
        float p = checker_->Progress();
        bar_->fillAmount = p;
        // Rounds to the nearest whole percent: 0.456 gives 45.6 + 0.5 = 46.1, cut to 46. The text
        // and the event follow only when that whole number changes, not on each frame.
        int percent = static_cast<int>(p * 100 + 0.5f);
        if (percent != shownPercent_) {
            shownPercent_ = percent;
            percent_->text = std::to_string(percent) + "%";
            Messenger_Vorn::DispatchEvent("demo_paint_progress", percent);
        }
    }

private:
    // The picture to reveal: a UI canvas painter over the page, its progress below it.
    void BuildPicture() {
        Engine& e = engine();
        Transform* root = transform();
        Label(e, "RevealHint", root, {0, 720}, {900, 80}, "Scribble to reveal the picture", 48,
              {0.15f, 0.2f, 0.45f, 1});
        // The picture is 480 wide in a 504 frame, and the frame's 1.25 scale also applies to its
        // child: on the page they measure 600 and 630, leaving a border of 15 on each side. The
        // progress bar below is 600 wide to match.
        GameObject* frame = Ui(e, "PictureFrame", root, {0, 380}, {kPicture + 24, kPicture + 24});
        frame->transform()->SetLocalScale({1.25f, 1.25f, 1});
        frame->AddComponent<Image>()->color = {1, 1, 1, 0.85f};
        GameObject* pic = Ui(e, "Picture", frame->transform(), {0, 0}, {kPicture, kPicture});
        auto* raw = pic->AddComponent<RawImage>();
        auto* painter = pic->AddComponent<Painter>();
        painter->m_isUGUI = true;
        painter->paintType = PaintType::Scribble;
        painter->useVectorGraphic = true;
        // One texture pixel for each unit of the picture's own rectangle, whatever scale the frame
        // adds.
        painter->m_renderTexWidth = painter->m_renderTexHeight = kPicture;
        painter->brushScale = 1.5f;
        // A plain white square serves as the brush. The checker below gets the same texture and
        // brushScale, so it counts progress with the brush that draws: 32 * 1.5 = 48 across.
        auto pen = Texture2D::Create(32, 32);
        pen->Fill(255, 255, 255, 255);
        painter->penMat = std::make_shared<Material>("Vorn/Pen");
        painter->penMat->SetMainTexture(pen);
        painter->canvasMat = std::make_shared<Material>("Vorn/ScribbleCanvas");
        auto picture = page_->LoadAssetShared<Texture2D>("reveal");
        painter->SetSourceTex(picture);
        raw->material = painter->canvasMat;
        // Called once the mode, size, brush, materials and source picture are all set.
        painter->Init();
        checker_ = pic->AddComponent<PainterProgressChecker>();
        // The check points come from the picture's pixels: a readable copy of the
        // bundle's texture (which keeps no pixels on the CPU once uploaded).
        if (auto readable = Util_Vorn::TextureToTexture2D(picture.get()))
            checker_->SetDataByTexture(*readable, *pen, painter->brushScale);

        // Pointer events on the picture feed both the painter and the checker; the handlers hold
        // Refs and test them, as either component may be gone when an event comes.
        auto* relay = EventTriggerListener_Vorn::Get(pic);
        Ref<Painter> p(painter);
        Ref<PainterProgressChecker> c(checker_);
        auto stroke = [p, c](GameObject* go, PointerEventData& ev) {
            if (!p || !c) return;
            // Undoes the page position and the frame's 1.25 scale, so strokes land under the
            // pointer: a point 125 right of the picture's centre on the page becomes local x =
            // 100.
            Vector3 local = go->transform()->InverseTransformPoint({ev.position.x, ev.position.y, 0});
            p->Drawing(local, nullptr, p->renderTexture().get(), false, true);
            // The checker takes the same point at a hundredth of the scale: local (120, -50) is
            // passed as (1.2, -0.5).
            c->DrawingLocal({local.x * 0.01f, local.y * 0.01f});
        };
        relay->OnDown += stroke;
        relay->OnDragging += stroke;
        // Ends the stroke in both, so the next press starts a new one.
        relay->OnUp += [p, c](GameObject*, PointerEventData&) {
            if (p) p->EndDraw();
            if (c) c->EndDraw();
        };

        GameObject* barBack = Ui(e, "ProgressBar", root, {0, -30}, {600, 36});
        barBack->AddComponent<Image>()->color = {0.2f, 0.25f, 0.4f, 0.35f};
        GameObject* fill = Ui(e, "Fill", barBack->transform(), {0, 0}, {600, 36});
        bar_ = fill->AddComponent<Image>();
        bar_->color = {0.35f, 0.8f, 0.35f, 1};
        // Filled mode makes fillAmount the visible share of the image: at 0.5 the left or right
        // half of the 600 units shows, with no resizing of the object.
        bar_->type = Image::Type::Filled;
        bar_->fillMethod = Image::FillMethod::Horizontal;
        bar_->fillAmount = 0;
        bar_->raycastTarget = false;
        percent_ = Label(e, "Percent", root, {380, -30}, {160, 60}, "0%", 44, {0.15f, 0.2f, 0.45f, 1});
    }

    // Three pieces to drag onto the outlines of their shapes.
    void BuildPieces() {
        Engine& e = engine();
        Transform* root = transform();
        Label(e, "DragHint", root, {0, -150}, {900, 70}, "Drag each shape onto its outline", 44,
              {0.15f, 0.2f, 0.45f, 1});
        s_score = Label(e, "Score", root, {0, -880}, {400, 70}, "0 / 3", 52, {0.15f, 0.2f, 0.45f, 1});
        const char* names[] = {"star", "circle", "square"};
        const float pieceX[] = {-300, 0, 300};
        // Shuffled against pieceX so that no piece starts straight above its own outline: the star
        // goes from -300 to 300, the circle from 0 to -300, the square from 300 to 0.
        const float targetX[] = {300, -300, 0};
        for (int i = 0; i < 3; ++i) {
            const std::string n = names[i];
            GameObject* target = Ui(e, "Target_" + n, root, {targetX[i], -620}, {160, 160});
            target->layer = kTargetLayer;
            auto* outline = target->AddComponent<Image>();
            outline->sprite = page_->LoadAsset<Sprite>("target_" + n + "_sprite");
            outline->raycastTarget = false;
            auto* box = target->AddComponent<BoxCollider2D>();
            // Smaller than the 160 picture, so the collider ends 60 from the centre and the outer
            // 20 on each side do not count as a hit.
            box->SetSize({120, 120});
            box->isTrigger = true;

            GameObject* piece = Ui(e, "Piece_" + n, root, {pieceX[i], -330}, {160, 160});
            piece->AddComponent<Image>()->sprite = page_->LoadAsset<Sprite>("piece_" + n + "_sprite");
            auto* drag = piece->AddComponent<UGUIDrag>();
            drag->rayCastMask = 1 << kTargetLayer;
            drag->sendHoverEvent = true;
            // A piece released anywhere but on its own outline glides back to its start in 0.35
            // seconds; Land switches this off for a piece that fits.
            drag->releaseAutoBack = true;
            drag->backEffect = DragBackEffect::TweenPosition;
            drag->backDuring = 0.35f;
            drag->tweenEase = Ease::OutBack;
            drag->dragChangeScale = 1.15f;
            // Must match the name BuildMainPage gives the root object.
            drag->dragingParent = "MainPage";
            Ref<GameObject> want(target);
            // Accepts only this piece's own outline among the colliders found. On a wrong outline
            // nothing matches, Land is not run and the piece keeps its return effect. It returns
            // after the first match, so one drop counts once.
            drag->OnDropColliderAction += [this, want](UGUIDrag* d, const std::vector<Collider2D*>& found) {
                for (Collider2D* c : found)
                    if (want && c->gameObject() == want.get()) {
                        Land(d, want.get());
                        return;
                    }
            };
        }
    }

    // A piece dropped on its own outline stays there, with sparks and praise.
    void Land(UGUIDrag* drag, GameObject* target) {
        // Replaces the return set in BuildPieces, so that the release does not pull the piece off
        // its outline.
        drag->backEffect = DragBackEffect::Keep;
        // A landed piece can't be picked up again, which keeps it from being counted twice and the
        // score from passing 3.
        drag->SetCanDrag(false);
        Transform* piece = drag->transform();
        // Uses the world position, so the move holds whichever parent the piece has at that
        // moment.
        Tween::Move(piece, target->transform()->position(), 0.15f);
        // Takes back the 1.15 enlargement of the drag.
        Tween::Scale(piece, 1.0f, 0.15f);
        // Only the outline's picture turns transparent; the object stays active in its place.
        target->GetComponent<Image>()->color = {1, 1, 1, 0};
        // Local position here, because the outline and the sparks are both children of the page.
        Sparks(target->transform()->localPosition());
        static const char* praise[] = {"great", "welldone", "super"};
        // Read before the count goes up, so the first landing says "great", the second "welldone"
        // and the third "super". A missing clip only skips the sound.
        if (auto* voice = page_->LoadAsset<AudioClip>(praise[s_landed % 3]))
            AudioManager_Vorn::Instance()->PlaySoundEffect(voice);
        ++s_landed;
        // Sent after the increment: the first landing passes 1 and the score reads "1 / 3".
        Messenger_Vorn::DispatchEvent("demo_piece_landed", s_landed);
    }

    // Failure here is only logged: a bundle not loaded yet, a missing effect or one that does not
    // parse leaves the landing without sparks, and Land carries on with the praise and the count.
    void Sparks(Vector3 at) {
        AssetBundle* fx = fx_;
        auto* pex = fx ? fx->LoadAsset<TextAsset>("sparkle.pex") : nullptr;
        if (!pex) {
            Log::Warning("[GameLogic] no sparkle.pex in " + std::string(kParticleBundle));
            return;
        }
        std::string error;
        auto config = PexConfig::ParsePexConfig(pex->text(), &error);
        if (!config) {
            Log::Warning("[GameLogic] sparkle.pex: " + error);
            return;
        }
        GameObject* go = Ui(engine(), "Sparks", transform(), {at.x, at.y}, {10, 10});
        auto* ps = go->AddComponent<Particle2DUGUI>();
        // The burst gets its own copy of the settings, changed below before it plays.
        ps->configValues = std::make_shared<Particle2DConfig>(*config);
        ps->configValues->isLooop = false;  // one short burst
        ps->configValues->defaultDuration = 0.4f;
        ps->configValues->texture = fx->LoadAssetShared<Texture2D>("spark");
        ps->material = std::make_shared<Material>("UI/Default");
        ps->material->SetFloat("_BlendSrc", 5);  // additive sparks
        ps->material->SetFloat("_BlendDst", 1);
        ps->simulationSpace = ParticleSimulationSpace::Local;
        ps->autoRemove = true;
        ps->raycastTarget = false;
        go->AddComponent<AutoDestroyObj>()->_time_Vorn = 3;
    }

    // A face whose mouth moves: a flip-book over three pictures.
    void BuildFace() {
        Engine& e = engine();
        GameObject* face = Ui(e, "Face", transform(), {-400, -860}, {128, 128});
        // The three frames lie on top of each other as children, and the component added to their
        // parent below does the switching.
        for (int i = 0; i < 3; ++i) {
            GameObject* f = Ui(e, "Frame" + std::to_string(i), face->transform(), {0, 0}, {128, 128});
            auto* img = f->AddComponent<Image>();
            img->sprite = page_->LoadAsset<Sprite>("face_" + std::to_string(i) + "_sprite");
            img->raycastTarget = false;
        }
        face->AddComponent<AnimFrame_Vorn>()->time_Vorn = 0.25f;
    }

    AssetBundle* page_ = nullptr;
    AssetBundle* fx_ = nullptr;
    PainterProgressChecker* checker_ = nullptr;
    Image* bar_ = nullptr;
    Text* percent_ = nullptr;
    // No real percentage is -1, so the first Update always writes the text and sends the event,
    // even at 0.
    int shownPercent_ = -1;
};

int DemoMainPage::s_landed = 0;
Text* DemoMainPage::s_score = nullptr;

// Sets up only the root and its title. DemoMainPage goes on last, when the "Title" child that its
// Start looks for by name is in place.
void BuildMainPage(Engine& e) {
    GameObject* root = e.CreateObject("MainPage", nullptr, true);
    root->AddComponent<Canvas>();
    root->AddComponent<GraphicRaycaster>();
    GameObject* title = e.CreateObject("Title", root->transform(), true);
    auto* text = title->AddComponent<Text>();
    text->text = "Vorn demo";
    text->fontSize = 48;
    root->AddComponent<DemoMainPage>();
}

}  // namespace

// Returns 1 before anything is started or registered when the context or its engine is missing or
// the module was built for another API version, and 0 once the scenes, the template and the
// components are registered.
VORN_MODULE_ENTRY {
    if (!ctx || ctx->apiVersion != kModuleApiVersion || !ctx->engine) return 1;
    Engine& e = *ctx->engine;
    demo::StartPromotionDownloads(e);
    // The main page scene comes with its bundle; its behaviour is this module's component.
    ComponentRegistry::Register<DemoMainPage>("DemoMainPage", {});
    demo::RegisterSubAppComponents();
    e.RegisterScene("MainApp_MainPage", BuildMainPage);
    e.RegisterScene("MainApp_LoadingPage", [](Engine& en) {
        // Both steps share one object: the loading page component, and the one that opens a
        // sub-app when a hand-over names it.
        GameObject* go = en.CreateObject("LoadingPage");
        go->AddComponent<MainAppLoadingPage_Vorn>();
        demo::AddNextAppEntry(*go);
    });
    e.RegisterTemplate("LoadingPage", [](Engine& en, Transform* parent) {
        GameObject* go = en.CreateObject("LoadingPage", parent, true);
        // Puts it above canvases with a lower order, such as the page being loaded beneath it.
        go->AddComponent<Canvas>()->sortingOrder = 50;
        // Shown while the main page's bundles load: a line across the screen's middle.
        go->rectTransform()->sizeDelta = {1080, 160};
        auto* text = go->AddComponent<Text>();
        text->text = "Loading…";
        text->fontSize = 64;
        text->alignment = TextAnchor::MiddleCenter;
        text->color = {0.15f, 0.2f, 0.45f, 1};
        text->raycastTarget = false;
        return go;
    });
    Log::Info("[GameLogic] registered MainApp_MainPage and MainApp_LoadingPage");
    return 0;
}
