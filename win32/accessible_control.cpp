/*
 * Answers a control's WM_GETOBJECT with a wrapper around the system's standard accessible object.
 * answerAccessibleObject makes the standard object, hands its one reference to an
 * AnnotatedAccessible and turns the wrapper into the message's result; after that, the references
 * held through COM keep both objects alive. The wrapper keeps its own copy of the texts, so a
 * changed description reaches a reader only through a newly requested object, which
 * announceDescriptionChange prompts.
 */
#include "accessible_control.h"

#include <oleacc.h>

#include <atomic>
#include <new>
#include <utility>

namespace dappleorb::win32 {
namespace {

// CHILDID_SELF in a VT_I4 variant means the object itself; another id means one of its parts, such
// as an arrow of a scroll bar. The type is tested first because lVal has a meaning here only when
// vt is VT_I4.
bool isSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's standard object for a control, answering for the control itself with the
// annotation where it has something to say; every other question, and every question about the
// object's children, goes to the standard object. The texts are those of the moment the object
// was asked for: a control whose description changes announces it, and readers ask again.
class AnnotatedAccessible final : public IAccessible, public IOleWindow {
  public:
    // Takes over the caller's reference to standard without an AddRef; the destructor gives it
    // back. The annotation comes by value and is moved in, so the object does not depend on the
    // caller's strings.
    AnnotatedAccessible(HWND control, IAccessible* standard, AccessibleAnnotation annotation)
        : control_(control), standard_(standard), annotation_(std::move(annotation)) {}
    // A member-wise copy would share the standard object without a reference of its own, and the
    // second destructor would release it once too often.
    AnnotatedAccessible(const AnnotatedAccessible&) = delete;
    AnnotatedAccessible& operator=(const AnnotatedAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        // Both bases derive from IUnknown, so a direct cast to it would be ambiguous. COM compares
        // objects by their IUnknown pointer, so that question must get the same base each time;
        // IDispatch is a base of IAccessible and shares the pointer.
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
        } else if (id == __uuidof(IOleWindow)) {
            *object = static_cast<IOleWindow*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The pointer handed out is a counted reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the object, its counter included, is gone after
        // the delete. With two references left, the first Release returns 1 and the second deletes
        // the object and returns 0.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IOleWindow: the control, for the system's walk from an object to its window.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) {
            return E_POINTER;
        }
        *window = control_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    // Ids and calls both go to the standard object, so an id obtained here is one that its Invoke
    // understands.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* wrongArgument) override {
        return standard_->Invoke(member, id, locale, flags, parameters, result, exception,
                                 wrongArgument);
    }

    // IAccessible: the annotation's three answers.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        // A question about a child must not be given the control's own name, and an empty
        // annotation name means that there is nothing to override.
        if (!isSelf(child) || annotation_.name.empty()) {
            return standard_->get_accName(child, name);
        }
        return text(annotation_.name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (!isSelf(child) || annotation_.description.empty()) {
            return standard_->get_accDescription(child, description);
        }
        return text(annotation_.description, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!isSelf(child) || annotation_.role == 0) {
            return standard_->get_accRole(child, role);
        }
        // Only the branch that writes through role checks it here; the forwarded call above passes
        // the pointer on as it came.
        if (!role) {
            return E_POINTER;
        }
        role->vt = VT_I4;
        role->lVal = annotation_.role;
        return S_OK;
    }

    // IAccessible: the standard object's answers.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return standard_->get_accChildCount(count);
    }
    // Child ids pass through unchanged in both directions, so an id that a reader gets from
    // accNavigate or accHitTest keeps its meaning in later questions to this object.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    // Setting a name leaves annotation_ untouched, so a non-empty annotation name is still what
    // get_accName returns afterwards.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

  private:
    // Private, so that outside code cannot delete the object or place it on the stack: Release is
    // the way to end it. Gives back the reference that the constructor took over.
    ~AnnotatedAccessible() { standard_->Release(); }

    // Makes a new BSTR, which the caller must free. An empty text would still give a non-null
    // BSTR, so null here means that the allocation failed.
    static HRESULT text(const std::wstring& text, BSTR* answer) {
        if (!answer) {
            return E_POINTER;
        }
        *answer = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *answer ? S_OK : E_OUTOFMEMORY;
    }

    HWND control_;
    // Holds one reference for the wrapper's whole life, so the forwarding methods can use it
    // without a check.
    IAccessible* standard_;
    AccessibleAnnotation annotation_;
    // Starts at one for the creator, answerAccessibleObject, which drops that reference when it
    // has passed the object on. Atomic, so that calls from different threads cannot lose a count.
    std::atomic<ULONG> references_{1};
};

} // namespace

std::optional<LRESULT> answerAccessibleObject(HWND control, WPARAM wParam, LPARAM lParam,
                                              const AccessibleAnnotation& annotation) {
    // The object id is a 32-bit value, and OBJID_CLIENT is negative (-4). In a 64-bit process it
    // may arrive without sign extension, as 0xFFFFFFFC; the cast to LONG makes both forms compare
    // equal.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) {
        return std::nullopt;
    }
    // The object goes to the reader's process through COM, on this thread's apartment; an
    // apartment the thread already has is kept.
    static const bool comReady = [] {
        // A thread whose COM is already initialised gives S_FALSE, which counts as success;
        // RPC_E_CHANGED_MODE means that it is in an apartment of another kind. The static result
        // is settled once, on the thread that first gets here.
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
    }();
    IAccessible* standard = nullptr;
    if (!comReady || FAILED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                                      reinterpret_cast<void**>(&standard)))) {
        return std::nullopt;
    }
    // The wrapper owns standard only once it has been constructed, so when the allocation yields
    // null the reference must be released here.
    auto* annotated = new (std::nothrow) AnnotatedAccessible(control, standard, annotation);
    if (!annotated) {
        standard->Release();
        return std::nullopt;
    }
    // wParam must reach LresultFromObject as the message brought it, and the result must go back
    // from the window procedure unchanged.
    const LRESULT answer =
        LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(annotated));
    // Drops the creator's reference on success and failure alike. After a success COM's own
    // reference keeps the wrapper alive; after a failure this deletes it, and the standard
    // object's reference goes with it.
    annotated->Release();
    if (FAILED(static_cast<HRESULT>(answer))) {
        return std::nullopt;
    }
    return answer;
}

// Call this after the new description is in place, since a reader may ask at once. The event names
// the client object and CHILDID_SELF, the same pair that the annotation answers for.
void announceDescriptionChange(HWND control) {
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

} // namespace dappleorb::win32
