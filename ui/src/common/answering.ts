// A round trip under way, with its answer kept once it has come, so that a
// first render can show an answer that came before it instead of waiting a turn.
export interface Answering<T> {
  readonly promise: Promise<T>;
  readonly answer: () => T | null;
}

export function answering<T>(promise: Promise<T>): Answering<T> {
  let answer: T | null = null;
  void promise.then(
    (value) => (answer = value),
    () => undefined,
  );
  return { promise, answer: () => answer };
}
