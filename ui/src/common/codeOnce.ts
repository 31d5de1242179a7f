// A component whose code is a bundle of its own, asked for once however often
// it is wanted (ahead of its display or by it); `loaded` once it has come, so
// that a display after that draws it at once instead of through Suspense.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = ComponentType<any>;

export interface CodeOnce<C extends AnyComponent> {
  load: () => Promise<C>;
  loaded: C | null;
  lazy: LazyExoticComponent<C>;
}

export function codeOnce<C extends AnyComponent>(importCode: () => Promise<C>): CodeOnce<C> {
  let loading: Promise<C> | null = null;
  const code: CodeOnce<C> = {
    load: () =>
      (loading ??= importCode().then(
        (component) => {
          code.loaded = component;
          return component;
        },
        (failure: unknown) => {
          loading = null;  // a later display asks again
          throw failure;
        },
      )),
    loaded: null,
    lazy: lazy(() => code.load().then((component) => ({ default: component }))),
  };
  return code;
}
