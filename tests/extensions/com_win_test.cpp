// Script COM objects through the system's automation library: a dictionary made by its ProgID,
// and an object of this program's own (echo, a by-reference argument, a returned object, a
// fault inside the call); /comreg on the test DLL; the options lock; the tree's own in-process
// server registered by /comreg and opened by its ProgID.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/lock.h"
#include "core/process.h"
#include "extensions/com_win.h"
#include "extensions/data_fixture.h"
#include "extensions/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

namespace com_win_tests {
namespace {

using data_test::ScriptData;
using Lines = std::vector<std::string>;

// An automation object of the tests: Echo(x) gives x back, Twice(i4 by reference) doubles it,
// Child() gives a new object, Boom() touches address 0.
struct TestObject : IDispatch {
    // The creator starts out holding this one reference, so no AddRef follows a new. Whoever gets
    // the pointer must release it.
    LONG refs = 1;
    // Counts the objects that exist, up in the constructor and down in the destructor. TearDown
    // expects 0, so a reference that is never released fails the test that lost it.
    static LONG &alive()
    {
        static LONG n;
        return n;
    }
    TestObject() { alive()++; }
    virtual ~TestObject() { alive()--; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        // Only the two interfaces this object implements are given out. The caller owns the
        // reference added here, and on refusal the pointer is set to null as COM requires.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself.
        LONG n = InterlockedDecrement(&refs);
        if (!n)
            delete this;
        return (ULONG)n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **info) override
    {
        *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override
    {
        // The index plus 1 is the member's number, so Echo is 1 and Boom is 4. The order must
        // match the cases in Invoke. Case is ignored, and only the first name is looked up, so
        // named arguments are not resolved.
        static const wchar_t *known[] = {L"Echo", L"Twice", L"Child", L"Boom"};
        for (int i = 0; i < 4; i++)
            if (!_wcsicmp(names[0], known[i])) {
                ids[0] = i + 1;
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *, UINT *) override
    {
        switch (id) {
        case 1:
            if (params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            // VariantCopyInd follows a by-reference argument, so the result holds a value of its
            // own and not a pointer into the caller's data. A caller that wants no result passes
            // null.
            return result ? VariantCopyInd(result, &params->rgvarg[0]) : S_OK;
        case 2:
            // Only a by-reference i4 is accepted, so a successful call also proves that the
            // argument was passed in exactly that form.
            if (params->cArgs != 1 || V_VT(&params->rgvarg[0]) != (VT_I4 | VT_BYREF))
                return DISP_E_TYPEMISMATCH;
            *V_I4REF(&params->rgvarg[0]) *= 2;
            return S_OK;
        case 3:
            // The reference of the new object goes to the caller inside the result. Without a
            // result nothing is made, since nobody could release it.
            if (result) {
                V_VT(result) = VT_DISPATCH;
                V_DISPATCH(result) = new TestObject;
            }
            return S_OK;
        // The count of named arguments is 0 in a plain method call, so this writes to address 0.
        // The volatile keeps the write from being optimised away.
        case 4: *(volatile int *)(uintptr_t)params->cNamedArgs = 1; return S_OK;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }
};

// Gives the path of a file in the folder of the running program by cutting its own path at the
// last backslash: C:\t\tests.exe and x.dll give C:\t\x.dll. The tests find their DLLs this way
// whatever the current folder is.
std::string beside_exe(const char *name)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    *strrchr(path, '\\') = 0;
    return std::string(path) + "\\" + name;
}

LRESULT CALLBACK frame_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    // A finished threaded call arrives as this message with its object in lparam. The completion
    // therefore runs on the thread that serves the window, and only when that thread dispatches
    // messages.
    if (msg == 0x805E) {
        com_on_call_done((ScriptComObject *)lparam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// Sets up what the COM commands need around them: the OLE library on this thread, a frame window
// to take completions, and a cleared lock and error. Its TearDown also checks that nothing was
// left behind.
struct ComSystem : ScriptData {
    int ole = 0;
    HWND frame = nullptr, saved_frame = nullptr;
    void SetUp() override
    {
        ScriptData::SetUp();
        // The outcome is remembered because only a successful start, which includes one on a
        // thread already initialised, must be matched by OleUninitialize.
        ole = SUCCEEDED(OleInitialize(nullptr));
        lock_flags = 0;
        com_last_error = 0;
        WNDCLASSA wc{};
        wc.lpfnWndProc = frame_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ComTestFrame";
        // The class stays registered after the first test. Later calls fail for that reason, which
        // does no harm since the window is created by the class name.
        RegisterClassA(&wc);
        // A message-only window is never shown but has a queue like any other, which is all the
        // completions need.
        frame = CreateWindowA("ComTestFrame", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        // The frame handle is global, so the old one is kept and put back in TearDown.
        saved_frame = app_frame_hwnd;
        app_frame_hwnd = frame;
    }
    // Serves the thread's messages (the marshalled call and the completion) until n lines
    // were echoed (bounded, never a time check).
    void pump_until_echoed(size_t n)
    {
        // Up to 200 rounds of at most 50 ms each bound the wait to about ten seconds. A round ends
        // early as soon as a message arrives.
        for (int i = 0; i < 200 && echoed().size() < n; i++) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            // The queue is emptied before waiting again, because the wait wakes for new messages
            // and not for those it has already reported.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
    }
    void TearDown() override
    {
        app_frame_hwnd = saved_frame;
        DestroyWindow(frame);
        // The objects are released while OLE is still running, and before the two checks that the
        // list is empty and that no test object is alive.
        com_free_all();
        EXPECT_EQ(nullptr, com_list);
        EXPECT_EQ(0, TestObject::alive());
        lock_flags = 0;
        if (ole)
            OleUninitialize();
        ScriptData::TearDown();
    }
    // Puts an object of the tests in the list under the name.
    void adopt(const char *name)
    {
        // The zeroed record gives null pointers and terminated strings without further work. It
        // belongs to the list from here on, and com_free_all clears it.
        ScriptComObject *o = (ScriptComObject *)calloc(1, sizeof(ScriptComObject));
        strcpy(o->name, name);
        strcpy(o->progid, "Quib.Test");
        // The list entry takes over the first reference of the new object.
        o->dispatch = new TestObject;
        // Zero would read as S_OK, so the status is set to a failure until a call replaces it.
        o->status = E_FAIL;
        // Walking the address of each link lets an empty list and a filled one be handled alike,
        // and puts the new object last.
        ScriptComObject **p = &com_list;
        while (*p)
            p = &(*p)->next;
        *p = o;
    }
};

TEST_F(ComSystem, ADictionaryByItsProgIdTakesAndGivesItems)
{
    ASSERT_EQ(1, run("comopen d Scripting.Dictionary"));
    EXPECT_EQ((Lines{"* Opened COM object d (Scripting.Dictionary)"}), errors());
    // The name is matched without case: the object opened as d is also found as D.
    EXPECT_EQ("0 1 d Scripting.Dictionary $true $false $false",
              echo("echo -s $comerr $com(0) $com(1) $com(D).progid $com(d).dispatch $com(d).unknown $com(d).inuse"));
    // After the member comes the kind of call, 1 for a method and 2 for reading a property,
    // followed by pairs of type and value.
    EXPECT_EQ("1", echo("echo -s $com(d,Add,1,bstr,k,bstr,v)"));
    EXPECT_EQ("1 v 0", echo("echo -s $com(d,Item,2,bstr,k) $com(d).result $comerr"));
    // Item 0 is the count. Enumerating a dictionary walks its keys, so item 1 is k and not the
    // value v.
    EXPECT_EQ("1 k", echo("echo -s $comval(d,0) $comval(d,1,x)"));
    // An item past the end is empty, which $len makes visible as 0.
    EXPECT_EQ("0", echo("echo -s $len($comval(d,2,x))"));
    // Text with UTF-8 characters crosses as UTF-8.
    EXPECT_EQ("1 1 é", echo("echo -s $com(d,Add,1,bstr,e,bstr,é) $com(d,Item,2,bstr,e) $com(d).result"));
    // A failed call: its code and name, no result.
    EXPECT_EQ("0 1 6 DISP_E_UNKNOWNNAME 0",
              echo("echo -s $com(d,Nope,1) $comerr $com(d).error $com(d).errortext $len($com(d).result)"));
    EXPECT_EQ(0, run("comopen d Scripting.Dictionary"));
    EXPECT_NE(std::string::npos, last_error().find("'d' is already open")) << last_error();
    // Dropped so that the next comparison sees only the line written by the closing.
    errors().clear();
    EXPECT_EQ(1, run("comclose D"));
    EXPECT_EQ((Lines{"* Closed COM object d"}), errors());
    EXPECT_EQ("0", echo("echo -s $com(0)"));
    EXPECT_EQ(0, run("comclose d"));
    EXPECT_NE(std::string::npos, last_error().find("'d' is no open COM object")) << last_error();
}

TEST_F(ComSystem, ACollectionOfObjectsIsReadThroughAProperty)
{
    ASSERT_EQ(1, run("comopen fs Scripting.FileSystemObject"));
    // The returned collection is kept in the list as an object of its own under the name drives,
    // where $comval can read it.
    EXPECT_EQ("1", echo("echo -s $com(fs,Drives,2,dispatch* drives)"));
    // The number of drives differs between machines, so the test only asks for at least one.
    EXPECT_EQ("$true", echo("echo -s $iif($comval(drives,0) >= 1,$true,$false)"));
    // Each drive is an object: its letter comes through a temporary object, closed after.
    EXPECT_EQ("C 2", echo("echo -s $comval(drives,1,DriveLetter) $com(0)"));
    EXPECT_EQ("0", echo("echo -s $len($comval(drives,99,DriveLetter))"));
}

TEST_F(ComSystem, AnUnknownProgIdLeavesNoObject)
{
    // An unknown ProgID is not a script error: the command succeeds, $comerr is 1 and no object is
    // listed. Only using the name afterwards stops the script.
    EXPECT_EQ(1, run("comopen e No.Such"));
    EXPECT_EQ("1 0 0", echo("echo -s $comerr $len($com(e)) $com(0)"));
    EXPECT_EQ("<failed>", echo("echo -s $com(e,Item,1)"));
    EXPECT_NE(std::string::npos, last_error().find("'e' is no open COM object")) << last_error();
}

TEST_F(ComSystem, BoolArgumentsAndWrongCalls)
{
    adopt("t");
    // The text becomes a real boolean on the way in and comes back as $true or $false, so 0.7,
    // whose whole part is 0, returns as $false.
    struct {
        const char *text;
        const char *want;
    } cases[] = {{"yes", "$true"}, {"0", "$false"}, {"0.7", "$false"}, {"$false", "$false"}, {"true", "$true"}};
    for (const auto &c : cases)
        EXPECT_EQ(std::string("1 ") + c.want, echo(std::string("echo -s $com(t,Echo,1,bool,") + c.text + ") $com(t).result"))
            << c.text;
    EXPECT_EQ("1 $true", echo("echo -s $com(t,Echo,1,variant bool,1) $com(t).result"));
    // In turn: a kind of call that does not exist, an unknown type word, a type without its value,
    // an object name that is not open, and no kind at all. Each stops the script and is not just
    // reported in $comerr.
    const char *refused[] = {"echo -s $com(t,Echo,0,bstr,x)",   "echo -s $com(t,Echo,1,text,x)",
                             "echo -s $com(t,Echo,1,bstr,x,i4)", "echo -s $com(t,Echo,1,dispatch,nobody)",
                             "echo -s $com(t,Echo)"};
    for (const char *line : refused)
        EXPECT_EQ("<failed>", echo(line)) << line;
}

TEST_F(ComSystem, OneByteValuesKeepTheirSign)
{
    adopt("t");
    // The same byte reads differently by type: 255 is 255 as ui1, but as i1 its bits mean -1. The
    // callee hands the value back as it came, so a lost sign would show in the result.
    struct {
        const char *call;
        const char *want;
    } cases[] = {
        {"i1,-1", "1 -1"},     {"i1,-128", "1 -128"}, {"i1,127", "1 127"}, {"char,-5", "1 -5"},
        {"ui1,255", "1 255"},  {"byte,200", "1 200"}, {"i1,255", "1 -1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, echo(std::string("echo -s $com(t,Echo,1,") + c.call + ") $com(t).result")) << c.call;
    // By reference too.
    EXPECT_EQ("1 -1", echo("echo -s $com(t,Echo,1,i1* n,-1) $com(t,n)"));
}

// The objects made here are covered by the count in TearDown as well, so a reference lost on the
// refused last call would fail the test.
TEST_F(ComSystem, ByReferenceValuesAndReturnedObjects)
{
    adopt("t");
    // The call doubles 21 in place, and the changed argument is then read under the name it was
    // given.
    EXPECT_EQ("1 42", echo("echo -s $com(t,Twice,1,i4* n,21) $com(t,n)"));
    // The returned object joins the list as kid, which makes two, and it takes calls of its own
    // like one that was opened.
    EXPECT_EQ("1 kid 2", echo("echo -s $com(t,Child,2,dispatch* kid) $com(kid) $com(0)"));
    EXPECT_EQ("1 hi", echo("echo -s $com(kid,Echo,1,bstr,hi) $com(kid).result"));
    // An object passed by its name reaches the call as that object.
    EXPECT_EQ("1", echo("echo -s $com(t,Echo,1,dispatch,kid)"));
    // The name is taken: the next returned object of that name is refused.
    EXPECT_EQ("<failed>", echo("echo -s $com(t,Child,2,dispatch* kid)"));
}

TEST_F(ComSystem, AFaultInsideACallIsAnErrorAndTheProgramGoesOn)
{
    adopt("t");
    // The bad write inside the member must come back as a script error instead of ending the
    // process.
    EXPECT_EQ("<failed>", echo("echo -s $com(t,Boom,1)"));
    EXPECT_NE(std::string::npos, last_error().find("COM error")) << last_error();
    // The object is used again after the fault, with $comerr still telling of the failed call when
    // it is read first.
    EXPECT_EQ("1 1 again", echo("echo -s $comerr $com(t,Echo,1,bstr,again) $com(t).result"));
    // A second fault must be caught like the first, so the protection is not used up by one.
    EXPECT_EQ("<failed>", echo("echo -s $com(t,Boom,1)"));
}

TEST_F(ComSystem, AThreadedCallHoldsItsObjectUntilItsCallbackRuns)
{
    adopt("t");
    echoed().clear();
    // The second argument is the command to run when the call is done, and the rest is as for
    // $com. The 1 means that the call was started, not that it has finished.
    EXPECT_EQ("1", echo("echo -s $comcall(t,echo,Echo,1,bstr,hi)"));
    echoed().clear();
    // Until its completion is served the object is in use: no other call, no closing.
    EXPECT_EQ("$true", echo("echo -s $com(t).inuse"));
    EXPECT_EQ("<failed>", echo("echo -s $com(t,Echo,1,bstr,x)"));
    EXPECT_NE(std::string::npos, last_error().find("COM object in use")) << last_error();
    EXPECT_EQ(0, run("comclose t"));
    EXPECT_NE(std::string::npos, last_error().find("COM object in use")) << last_error();
    // The reads above echoed lines too. They are dropped so that the next line counted is the one
    // from the callback.
    echoed().clear();
    pump_until_echoed(1);
    EXPECT_EQ((Lines{"t"}), echoed());  // the callback, with the object's name
    // By the time the callback has run, the object is free again and holds the result of the call.
    EXPECT_EQ("$false 0 hi", echo("echo -s $com(t).inuse $comerr $com(t).result"));
    // A failing member: the callback still runs, and $comerr tells.
    echoed().clear();
    // Starting succeeds even for an unknown member, as the name is only looked up within the call.
    // The failure shows afterwards in $comerr.
    EXPECT_EQ("1", echo("echo -s $comcall(t,echo,Nope,1)"));
    echoed().clear();
    pump_until_echoed(1);
    EXPECT_EQ((Lines{"t"}), echoed());
    EXPECT_EQ("1 DISP_E_UNKNOWNNAME", echo("echo -s $comerr $com(t).errortext"));
    EXPECT_EQ("<failed>", echo("echo -s $comcall(t,echo,Echo)"));  // too few
    // Closing was refused while the call was pending and works now that it is complete.
    EXPECT_EQ(1, run("comclose t"));
}

TEST_F(ComSystem, RegisteringAServerDll)
{
    const std::string log = temp.folder + "dll.log";
    // The test DLL notes each call of its entry points in this file, which shows that they really
    // ran and not only that a line was reported.
    SetEnvironmentVariableA("QUIB_DLL_LOG", log.c_str());
    errors().clear();
    EXPECT_EQ(1, run("comreg " + beside_exe("keepdll.dll")));
    EXPECT_EQ(1, run("comreg -u " + beside_exe("keepdll.dll")));
    // A DLL that cannot be registered is reported as a line, while the command itself still
    // returns 1.
    EXPECT_EQ(1, run("comreg " + beside_exe("nokeepdll.dll")));
    EXPECT_EQ(1, run("comreg -u " + beside_exe("nokeepdll.dll")));
    // The leading dot silences the report. That is why five commands leave four lines in errors()
    // while this one still adds the third line to the log.
    EXPECT_EQ(1, run(".comreg " + beside_exe("keepdll.dll")));
    // The variable holds for the whole process, so it is removed before other tests can load the
    // DLL.
    SetEnvironmentVariableA("QUIB_DLL_LOG", nullptr);
    EXPECT_EQ((Lines{"* Registered COM server keepdll.dll", "* Unregistered COM server keepdll.dll",
                     "* Could not register COM server nokeepdll.dll",
                     "* Could not unregister COM server nokeepdll.dll"}),
              errors());
    std::ifstream in(log);
    Lines got;
    for (std::string line; std::getline(in, line);)
        got.push_back(line);
    EXPECT_EQ((Lines{"keep register", "keep unregister", "keep register"}), got);
}

TEST_F(ComSystem, TheOptionsLockRefusesEveryForm)
{
    adopt("t");
    // The object was put in place before the lock was set, so that closing and reading have
    // something real to refuse.
    lock_flags = 0x200;
    EXPECT_EQ(0, run("comopen d Scripting.Dictionary"));
    EXPECT_NE(std::string::npos, last_error().find("/comopen: locked")) << last_error();
    EXPECT_EQ(0, run("comclose t"));
    EXPECT_EQ("<failed>", echo("echo -s $com(0)"));
    EXPECT_NE(std::string::npos, last_error().find("Locked by the options lock")) << last_error();
    EXPECT_EQ("<failed>", echo("echo -s $comval(t,0)"));
    // The refused /comclose must have left the object in the list.
    EXPECT_EQ(1, (int)(com_list != nullptr));
}

// The tree's own automation server, registered by /comreg for the test and removed after it.
struct ComServer : ComSystem {
    std::string server = beside_exe("testsrv.dll");
    void SetUp() override
    {
        ComSystem::SetUp();
        errors().clear();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a server that is not registered.
        ASSERT_EQ(1, run("comreg " + server));
        ASSERT_EQ((Lines{"* Registered COM server testsrv.dll"}), errors());
        // The registration line is dropped so that a test compares only its own messages.
        errors().clear();
    }
    void TearDown() override
    {
        // Objects of the server are released before it is unregistered. The base class calls
        // com_free_all again and then finds the list empty.
        com_free_all();
        errors().clear();
        EXPECT_EQ(1, run("comreg -u " + server));
        EXPECT_EQ((Lines{"* Unregistered COM server testsrv.dll"}), errors());
        ComSystem::TearDown();
    }
};

TEST_F(ComServer, ItsObjectsByProgIdWithTypedArgumentsReturnedObjectsAndCollections)
{
    ASSERT_EQ(1, run("comopen t QuibTest.Object"));
    EXPECT_EQ((Lines{"* Opened COM object t (QuibTest.Object)"}), errors());
    EXPECT_EQ("0 QuibTest.Object", echo("echo -s $comerr $com(t).progid"));
    // The rows run in order against one object and build on each other: kid and items are made by
    // one row and used after it. The last count of 3 is t, kid and items.
    struct {
        const char *line;
        const char *want;
    } cases[] = {
        {"echo -s $com(t,Echo,1,bool,yes) $com(t).result", "1 $true"},
        {"echo -s $com(t,Echo,1,bool,0) $com(t).result", "1 $false"},
        {"echo -s $com(t,Echo,1,bool,0.7) $com(t).result", "1 $false"},
        {"echo -s $com(t,Echo,1,bool,$false) $com(t).result", "1 $false"},
        {"echo -s $com(t,Echo,1,bstr,é) $com(t).result", "1 é"},
        {"echo -s $com(t,Twice,1,i4* n,21) $com(t,n)", "1 42"},
        // A returned object is named and knows its ProgID through its type information.
        {"echo -s $com(t,Child,2,dispatch* kid) $com(kid).progid", "1 QuibTest.Child"},
        {"echo -s $com(kid,Name,2) $com(kid).result", "1 child 0"},
        // The object's own items, and a collection of objects read through a member of each.
        {"echo -s $comval(t,0) $comval(t,2,x) $len($comval(t,4,x))", "3 b 0"},
        {"echo -s $com(t,Items,2,dispatch* items) $comval(items,0) $comval(items,3,Name)", "1 3 child 3"},
        {"echo -s $com(0)", "3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, echo(c.line)) << c.line;
    // The fault is raised inside the server DLL this time, and the object must answer again
    // afterwards.
    EXPECT_EQ("<failed>", echo("echo -s $com(t,Boom,1)"));
    EXPECT_NE(std::string::npos, last_error().find("COM error")) << last_error();
    EXPECT_EQ("1 again", echo("echo -s $com(t,Echo,1,bstr,again) $com(t).result"));
    errors().clear();
    // Returned objects are closed by name like opened ones, and each closing is reported.
    EXPECT_EQ(1, run("comclose kid"));
    EXPECT_EQ(1, run("comclose items"));
    EXPECT_EQ(1, run("comclose t"));
    EXPECT_EQ((Lines{"* Closed COM object kid", "* Closed COM object items", "* Closed COM object t"}), errors());
    EXPECT_EQ("0", echo("echo -s $com(0)"));
}

TEST_F(ComServer, AnUnregisteredServerOpensNothing)
{
    errors().clear();
    EXPECT_EQ(1, run("comreg -u " + server));
    EXPECT_EQ(1, run("comopen t QuibTest.Object"));
    EXPECT_EQ("1 0", echo("echo -s $comerr $com(0)"));
    // Registered again because TearDown unregisters the server and expects that to succeed with
    // its usual line.
    EXPECT_EQ(1, run("comreg " + server));
}

// A threaded call made in a connection's window: its callback runs there while that
// connection lasts, and without it once it has closed.
TEST_F(ComServer, AThreadedCallsCallbackFindsItsConnectionAgain)
{
    // Static because the replaced output function below is a lambda without captures.
    static Lines lines;
    // The first round leaves the connection in place until the callback has run, and the second
    // takes it away before.
    for (int closed : {0, 1}) {
        SCOPED_TRACE(closed);
        ServerConnection other{};
        other.id = 41;
        Window *window = (Window *)calloc(1, sizeof(Window));
        // The window handle is a made-up value that belongs to no real window. It only has to be
        // recognised in the output function.
        window->hwnd = (HWND)(uintptr_t)0x7B2;
        window->id = 42;
        window->kind = WIN_KIND_STATUS;
        window->connection = &other;
        other.status_window = window->hwnd;
        // The window and the connection are each linked in right behind the fixture's own, so both
        // can be taken out again with one assignment.
        window->next = status->next;
        status->next = window;
        other.next = conn.next;
        conn.next = &other;
        // The commands are run directly because run and echo work in the fixture's own window, and
        // the call must start in the other one.
        ASSERT_EQ(1, script_run_command(window->hwnd, "comopen t QuibTest.Object", nullptr, 1, nullptr, nullptr,
                                        &other));
        ASSERT_EQ(1, script_run_command(window->hwnd, "echo -s $comcall(t,echo,Echo,1,bstr,hi)", nullptr, 1,
                                        nullptr, nullptr, &other));
        EXPECT_EQ("$true", echo("echo -s $com(t).inuse"));
        EXPECT_EQ(0, run("comclose t"));
        EXPECT_NE(std::string::npos, last_error().find("COM object in use")) << last_error();
        // The records leave both lists while the call is still pending but stay allocated. The
        // callback must therefore go by what the lists hold and not by a pointer kept from the
        // start.
        if (closed) {
            conn.next = other.next;
            status->next = window->next;
        }
        lines.clear();
        auto saved = script_add_line;
        // Notes which window a line was sent to, which is the only sign of where the callback ran.
        script_add_line = [](HWND w, const char *t, uint32_t) {
            lines.push_back((w == (HWND)(uintptr_t)0x7B2 ? "other: " : "elsewhere: ") + std::string(t));
        };
        // Bounded by rounds, never by the clock.
        for (int i = 0; i < 200 && lines.empty(); i++) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        // The fixture's own function is put back before echo is used again.
        script_add_line = saved;
        EXPECT_EQ((Lines{closed ? "elsewhere: t" : "other: t"}), lines);
        EXPECT_EQ("$false hi", echo("echo -s $com(t).inuse $com(t).result"));
        EXPECT_EQ(1, run("comclose t"));
        // This record lives on the stack and the window is freed below, so neither may stay linked
        // beyond the round.
        if (!closed) {
            conn.next = other.next;
            status->next = window->next;
        }
        free(window);
    }
}

}  // namespace
}  // namespace com_win_tests
