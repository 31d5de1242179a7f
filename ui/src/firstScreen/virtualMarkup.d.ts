declare module 'virtual:first-screen-markup' {
  const markup: import('./markup').FirstScreenMarkup;
  export default markup;
}
