// The module's calls into JavaScript: the element (web/vandrel-eq-element.js)
// sets Module.vandrelDispatch and Module.vandrelNotify before it creates a
// control.
mergeInto(LibraryManager.library, {
  // An event's detail as JSON; the answer, the detail after the listeners
  // ran, as a string the module frees (null: nothing to carry back).
  vandrel_web_dispatch: function (element, name, detail) {
    var answer = Module.vandrelDispatch(element, UTF8ToString(name), UTF8ToString(detail));
    if (answer == null) return 0;
    var length = lengthBytesUTF8(answer) + 1;
    var pointer = _malloc(length);
    stringToUTF8(answer, pointer, length);
    return pointer;
  },
  vandrel_web_dispatch__deps: ['malloc'],
  // The page's colour (0x00BBGGRR) for system colour 0x800000nn, or -1 to
  // keep the classic one.
  vandrel_web_system_color: function (element, index) {
    return Module.vandrelSystemColor(element, index);
  },
  vandrel_web_notify: function (element, kind, detail) {
    Module.vandrelNotify(element, UTF8ToString(kind), UTF8ToString(detail));
  },
});
