// Runtime functions the page's EM_JS functions (web_main.cpp) call by name:
// a link includes a runtime function only when something declares that it
// needs it, and EM_JS functions cannot (the link flags name fd_runtime).
mergeInto(LibraryManager.library, {
  fd_runtime__deps: ["$stringToNewUTF8"],
  fd_runtime: function() {},
});
