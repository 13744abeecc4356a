// A part of the page whose script comes in a file of its own, loaded when it is first shown: the
// page's start then has less script to run before it answers. Until the file is there the part
// shows nothing; once loaded it shows at once, every later time too. No suspense boundary is
// involved, so nothing waits on a timer to reveal it.

import { createElement, useEffect, useState, type ComponentType } from "react";

export interface LoadedLater<P> {
  (props: P): ReturnType<typeof createElement> | null;
  /** Loads the file (once); resolves when the part can show. */
  preload(): Promise<ComponentType<P>>;
}

export function loadedLater<P extends object>(load: () => Promise<ComponentType<P>>): LoadedLater<P> {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const preload = () => {
    loading ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        // Asked again the next time it is shown.
        loading = undefined;
        throw error;
      },
    );
    return loading;
  };
  function Later(props: P) {
    const [, setShown] = useState(0);
    useEffect(() => {
      if (loaded) return;
      let present = true;
      preload().then(
        () => present && setShown((count) => count + 1),
        (error: unknown) => console.error("Ein Teil der Seite konnte nicht geladen werden.", error),
      );
      return () => {
        present = false;
      };
    }, []);
    return loaded ? createElement(loaded, props) : null;
  }
  return Object.assign(Later, { preload });
}
