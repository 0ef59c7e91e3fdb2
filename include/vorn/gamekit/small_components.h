#pragma once
// Small visual components: a frame animator over the children of an object
// (`AnimFrame_Vorn`), a delayed self-destruction (`AutoDestroyObj`) and
// one-axis setters for transforms and UI rectangles (`TransformEx`).
#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

// Plays the children of its object: 1 flip-book, 2 cross-fade of their UI
// images, 3 mirror (scale x flips between -1 and 1), 4 build-up. The style is
// read at the start of every cycle.
class VORN_API AnimFrame_Vorn : public Component {
public:
    float time_Vorn = 0.2f;
    int32_t type_Vorn = 1;
    bool isPlaying_Vorn = false;
    TaskHandle cor_Vorn;
    int32_t index_Vorn = 0;

    void Play();
    void Stop();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Task Animate();
    void StartAnimation();
};

class VORN_API AutoDestroyObj : public Component {
public:
    float _time_Vorn = 2;

protected:
    void Start() override;

private:
    Task DestroyLater();
};

struct VORN_API TransformEx {
    static void SetAnchoredPosX(RectTransform* t, float v);
    static void SetAnchoredPosY(RectTransform* t, float v);
    static void SetWidth(RectTransform* t, float v);
    static void SetHeight(RectTransform* t, float v);
    static void SetPosX(Transform* t, float v);
    static void SetPosY(Transform* t, float v);
    static void SetPosZ(Transform* t, float v);
    static void SetLocalPosX(Transform* t, float v);
    static void SetLocalPosY(Transform* t, float v);
    static void SetLocalPosZ(Transform* t, float v);
    static void SetLocalScaleX(Transform* t, float v);
    static void SetLocalScaleY(Transform* t, float v);
    static void SetLocalScaleZ(Transform* t, float v);
};

}  // namespace vorn
