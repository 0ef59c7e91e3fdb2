#pragma once
// Forward declarations of the engine layer's core types, for headers that
// only name them (a pointer, a reference, a parameter).
namespace vorn {

class Object;
template <class T>
class Ref;
class GameObject;
class Component;
class Transform;
class RectTransform;
class Engine;
struct EngineOptions;
struct AppInfo;
class Preferences;
class Settings;
class Task;
class TaskHandle;
class Waitable;
class Log;
class LogCapture;
template <class... Args>
class Multicast;
class ComponentRegistry;
class Resources;
class OneShotTimer;
struct Vector2;
struct Vector3;
struct Quaternion;
struct Color;
struct Rect;

// Services the engine holds for the shell (see "vorn/io/web_request.h" and
// "vorn/services/event_sink.h").
class RequestBackend;
class EventSink;

}  // namespace vorn
