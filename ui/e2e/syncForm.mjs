// The auto-sync page as the browser tests drive it: its tabs, the task form
// with its pickers, the task rows and the program's commands called from the
// page. `pageOf` gives the current page; `accountName` is the account the
// form's account select picks.
export function syncSteps(pageOf, accountName) {
  const page = () => pageOf();
  const syncPage = () => page().locator('[data-page="auto-sync"]');
  const toast = (text) => page().locator('.ant-message-notice').getByText(text).first();
  const modal = (title) => page().locator('.ant-modal')
    .filter({ visible: true, has: page().locator('.ant-modal-title', { hasText: title }) });
  const form = () => modal('新建同步任务');
  const formRow = (label) => form().locator('.ant-form-item').filter({ has: page().locator('label', { hasText: label }) });
  const taskRow = (name) => syncPage().locator('.sync-task-table .ant-table-row').filter({ has: page().getByText(name, { exact: true }) });
  const ok = (dialog) => dialog.locator('.ant-modal-footer button.ant-btn-primary');

  const invoke = (name, args) => page().evaluate(async ([name, args]) => {
    const answer = await fetch(`/ipc/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Vextral-Key': localStorage.getItem('vextral:page-key') }, body: JSON.stringify(args) });
    if (!answer.ok) throw new Error(`${name}: ${await answer.text()}`);
    return answer.json();
  }, [name, args]);

  const tasksOf = (syncType) => invoke('list_baidu_sync_tasks', { syncType });

  async function openTab(label) {
    await syncPage().getByRole('tab', { name: label }).click();
    await syncPage().getByRole('tab', { name: label, selected: true }).waitFor();
  }

  async function newTask(name) {
    await syncPage().getByRole('button', { name: '新建任务' }).click();
    await form().waitFor();
    await formRow('账户').locator('.ant-select').click();
    await page().locator('.ant-select-dropdown:visible .ant-select-item-option', { hasText: accountName }).click();
    await form().getByPlaceholder('任务名称').fill(name);
  }

  async function chooseTarget(folder) {
    await formRow('保存目录').getByRole('button', { name: /选\s?择/ }).click();
    const dialog = modal('选择目标文件夹');
    if (folder) {
      const row = dialog.locator('.ant-table-row').filter({ has: page().getByText(folder, { exact: true }) });
      await row.locator('.ant-radio').click();
      await row.locator('.ant-radio-checked').waitFor();
    } else {
      await dialog.locator('.ant-table-row').first().waitFor();
    }
    await ok(dialog).click();
    await dialog.waitFor({ state: 'hidden' });
  }

  // A save that succeeds closes the form.
  async function save(expectedToast) {
    await ok(form()).click();
    if (!expectedToast) return;
    await form().waitFor({ state: 'hidden' });
    await toast(expectedToast).waitFor();
  }

  // Ticks the rows named in a folder dialog and confirms it.
  async function tick(dialog, names) {
    for (const name of names) {
      const row = dialog.locator('.ant-table-row').filter({ has: page().getByText(name, { exact: true }) });
      await row.locator('.ant-checkbox').click();
      await row.locator('.ant-checkbox-checked').waitFor();
    }
    await dialog.getByRole('button', { name: /^确\s?定$/ }).click();
    await dialog.waitFor({ state: 'hidden' });
  }

  // Picks the friend or group named `name` in its picker.
  async function pickSource(rowLabel, pickerTitle, name) {
    await formRow(rowLabel).getByText(pickerTitle, { exact: true }).click();
    const picker = modal(pickerTitle);
    await picker.getByText(name, { exact: true }).click();
    await picker.getByRole('button', { name: /^确\s?定$/ }).click();
  }

  return { syncPage, toast, modal, form, formRow, taskRow, ok, invoke, tasksOf, openTab, newTask, chooseTarget, save,
    tick, pickSource };
}
